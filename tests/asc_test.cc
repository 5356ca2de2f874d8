#include "asc/asc.h"

#include <gtest/gtest.h>

#include "asc/line_end.h"
#include "tests/asc_check.h"

namespace {

TEST(LineEnd, RecognisesEachFormOnce) {
  struct Case {
    const char* text;
    std::size_t pos;
    std::size_t length;
  } cases[] = {
      {"a\r\nb", 1, 2}, {"a\nb", 1, 1},  {"a\rb", 1, 1},
      {"a\r", 1, 1},    {"a\n\r", 1, 1}, {"a\r\r\n", 1, 1},
      {"ab", 1, 0},     {"ab", 2, 0},    {"ab", 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " at " +
                 std::to_string(c.pos));
    EXPECT_EQ(asc::line_end_length(c.text, c.pos), c.length);
  }
}

TEST(LineEnd, FindsFirstCrOrLfWithinTheText) {
  EXPECT_EQ(asc::find_line_end("abc\r\n", 0), 3u);
  EXPECT_EQ(asc::find_line_end("abc\nx\r", 0), 3u);
  EXPECT_EQ(asc::find_line_end("abc\nx\r", 4), 5u);
  EXPECT_EQ(asc::find_line_end("abc", 0), 3u);
  EXPECT_EQ(asc::find_line_end("abc", 7), 3u);
}

TEST(LineEnd, FindsALineEndAtAnyOffsetOfALongLine) {
  // Line ends before, inside and after whole eight-byte words, with bytes
  // that differ from CR and LF by one bit around them.
  for (char end : {'\r', '\n'}) {
    for (std::size_t at = 0; at < 40; ++at) {
      std::string line(48, '\x0c');
      line[at] = end;
      for (std::size_t from = 0; from <= at; ++from) {
        SCOPED_TRACE(std::to_string(at) + " from " + std::to_string(from));
        EXPECT_EQ(asc::find_line_end(line, from), at);
      }
    }
  }
  EXPECT_EQ(asc::find_line_end(std::string(45, '\x8d'), 3), 45u);
}

TEST(LineEnd, FindsEachOfThreeBytesAtAnyOffsetOfATextOfAnyLength) {
  // Texts of every length up to past two blocks of sixteen, so that the byte
  // lies in a block, in an eight-byte word or in the bytes after the last.
  const char wanted[] = {'"', '\r', '\n'};
  for (std::size_t length = 1; length <= 40; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (char byte : wanted) {
        std::string text(length, 'x');
        text[at] = byte;
        SCOPED_TRACE(testing::PrintToString(byte) + " at " +
                     std::to_string(at) + " of " + std::to_string(length));
        EXPECT_EQ(asc::find_first_of(text, 0, '"', '\r', '\n'), at);
        EXPECT_EQ(asc::find_first_of(text, at, '"', '\r', '\n'), at);
        if (at + 1 < length) {
          EXPECT_EQ(asc::find_first_of(text, at + 1, '"', '\r', '\n'), length);
        }
      }
    }
  }
  // A position past the end, however far, finds nothing.
  const std::string text(40, '\n');
  for (std::size_t from :
       {std::size_t{41}, std::string_view::npos - 8, std::string_view::npos}) {
    EXPECT_EQ(asc::find_first_of(text, from, '"', '\r', '\n'), text.size());
  }
}

TEST(Writer, DropsOnlyTheSeparatorAfterTheLastField) {
  asc::Writer out;
  out.put("T");
  out.separator();
  out.end_line();
  out.drop_separator();  // the line before is never touched
  out.put("1");
  out.separator();
  out.drop_separator();
  out.end_line();
  EXPECT_EQ(out.finish(), "T,\r\n1\r\n\x1a");
  EXPECT_EQ(out.size(), 0u);
}

// A source of letters, long enough for runs that are kept as positions,
// with a comma at `comma`.
std::string letters(std::size_t size, std::size_t comma) {
  std::string text(size, ' ');
  for (std::size_t i = 0; i < size; ++i) text[i] = 'a' + i % 26;
  text[comma] = ',';
  return text;
}

TEST(Writer, WritesRunsOfTheSourceAndOtherBytesInTheirOrder) {
  constexpr std::size_t kRun = asc::Writer::kKeptRun;
  const std::string source = letters(4 * kRun, 2 * kRun - 1);
  std::string_view in = source;
  asc::Writer out(in);
  out.put(asc::kQuote);
  out.put(in.substr(0, kRun));
  out.put(asc::kQuote);
  out.separator();
  out.end_line();
  out.put(in.substr(kRun, kRun));  // it ends with the source's comma,
  out.drop_separator();            // which is taken back
  out.separator();
  out.put(in.substr(0, kRun));  // two runs apart in the source, one after
  out.put(in.substr(3 * kRun, kRun));  // the other
  out.put(in.substr(5, 3));            // and a short one
  out.put("34");
  out.separator();
  out.drop_separator();
  out.end_line();
  const std::string expected =
      "\"" + source.substr(0, kRun) + "\",\r\n" +
      source.substr(kRun, kRun - 1) + "," + source.substr(0, kRun) +
      source.substr(3 * kRun, kRun) + source.substr(5, 3) + "34\r\n\x1a";
  EXPECT_EQ(out.size(), expected.size() - 1);
  EXPECT_EQ(out.finish(), expected);
  out.put(in.substr(7, 1));
  EXPECT_EQ(out.finish(), "h\x1a");  // empty again after the first
}

TEST(Writer, KeepsBytesFromOutsideTheSourceAsTheyWereWhenPut) {
  const std::string source = letters(asc::Writer::kKeptRun, 0);
  asc::Writer out(source);
  std::string field(asc::Writer::kKeptRun, '1');
  out.put(field);
  field.assign(field.size(), '9');
  out.put(field);
  EXPECT_EQ(out.finish(), std::string(field.size(), '1') + field + "\x1a");
}

// A run of the source and the writer's own bytes stay apart, even where
// the one ends at the offset that the other begins at in its own store.
TEST(Writer, KeepsRunsOfTheSourceApartFromItsOwnBytes) {
  constexpr std::size_t kRun = asc::Writer::kKeptRun;
  const std::string source = letters(4 * kRun, 0);
  const std::string own(300, 'x');  // not in the source: copied
  std::string_view in = source;
  asc::Writer out(in);
  out.put(own);                          // own bytes 0 to 299
  out.put(in.substr(300, kRun));         // the source from 300
  out.put(asc::kQuote);                  // own byte 300
  out.put(in.substr(301 - kRun, kRun));  // the source up to 301
  out.separator();                       // own byte 301
  EXPECT_EQ(out.finish(), own + source.substr(300, kRun) + "\"" +
                              source.substr(301 - kRun, kRun) + ",\x1a");
}

// The runs handed over join to the text, and a long run of the source is
// handed over as a view of the source itself.
TEST(Writer, HandsOverRunsOfTheSourceAsViewsOfIt) {
  const std::size_t run = asc::Writer::kKeptRun;
  const std::string source = letters(3 * run, 0);
  const std::string_view in(source);
  asc::Writer out(source);
  out.put('7');
  out.put(in.substr(3, run));
  out.end_line();
  asc::Text text = out.finish_text();
  std::vector<std::string_view> runs = text.runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0], "7");
  EXPECT_EQ(runs[1].data(), in.data() + 3);
  EXPECT_EQ(runs[1].size(), run);
  EXPECT_EQ(runs[2], "\r\n\x1a");
  std::string joined;
  for (std::string_view run : runs) joined += run;
  EXPECT_EQ(joined, text.str());
  EXPECT_EQ(text.size(), joined.size());
  // The writer keeps its source for the next text.
  out.put(in.substr(run, run));
  asc::Text next = out.finish_text();
  ASSERT_EQ(next.runs().size(), 2u);
  EXPECT_EQ(next.runs()[0].data(), in.data() + run);
}

// Only a run wholly within the source is kept as a position in it: one that
// goes on past the source's end, or is longer than the source, is copied as
// it was when put. And a run of the source is the next run, even where it
// begins before the run before it ends.
TEST(Writer, KeepsOnlyRunsWhollyWithinTheSource) {
  constexpr std::size_t kRun = asc::Writer::kKeptRun;
  std::string memory = letters(4 * kRun, 0);
  const std::string before = memory;
  const std::string_view all = memory;
  const std::string_view source = all.substr(0, 2 * kRun);
  asc::Writer out(source);
  out.put(all.substr(kRun + 1, kRun));  // one byte past the source's end
  out.put(all.substr(0, 3 * kRun));     // longer than the source
  out.put(source.substr(0, kRun));
  out.put(source.substr(1, kRun));
  // What lies past the source changes after it was put.
  memory.replace(2 * kRun, 2 * kRun, 2 * kRun, '#');
  EXPECT_EQ(out.finish(),
            before.substr(kRun + 1, kRun) + before.substr(0, 3 * kRun) +
                before.substr(0, kRun) + before.substr(1, kRun) + "\x1a");
}

// An empty run puts nothing, wherever the last run lies: the separator
// before it is still the one taken back.
TEST(Writer, AnEmptyRunPutsNothing) {
  constexpr std::size_t kRun = asc::Writer::kKeptRun;
  const std::string source = letters(2 * kRun, kRun - 1);
  std::string_view in = source;
  asc::Writer out(in);
  out.put(in.substr(0, kRun));  // kept as a position; it ends in a comma
  out.put(std::string_view());
  out.drop_separator();
  out.put("1");
  out.separator();
  out.put("");
  out.drop_separator();
  EXPECT_EQ(out.finish(), source.substr(0, kRun - 1) + "1\x1a");
}

// Before the first byte there is no separator to take back.
TEST(Writer, TakesBackNothingBeforeTheFirstByte) {
  asc::Writer out;
  out.drop_separator();
  out.put("1");
  EXPECT_EQ(out.finish(), "1\x1a");
}

TEST(Writer, HandsOverTheTextAtItsFinalSize) {
  const std::string source(100000, 'v');
  asc::Writer out(source);
  for (int i = 0; i < 300; ++i) {
    out.put(std::string_view(source).substr(i, 297));
    out.separator();
    out.end_line();
  }
  std::string text = out.finish();
  ASSERT_EQ(text.size(), 90001u);
  // Allocators round a request up by a few bytes; a buffer that grew by
  // doubling would be far larger.
  EXPECT_LE(text.capacity(), text.size() + 64);
}

// A run whose bytes change as they are written comes out the same whole, as
// runs, and a batch at a time, however long it is and wherever a batch
// ends: a doubled quote is never cut in two.
TEST(Writer, WritesMappedRunsOfAnyLengthTheSameEveryWay) {
  struct {
    const char* name;
    std::string unit;  // repeated to make the run
    asc::Mapping mapping;
    std::string written;  // what one unit becomes
  } const cases[] = {
      {"quotes, doubled or not", "ab\"\"c\"",
       asc::Mapping::kQuotesAsApostrophes, "ab'c'"},
      {"each quote", "a\"\"", asc::Mapping::kEachQuoteAsApostrophe, "a''"},
      {"commas dropped", ",123", asc::Mapping::kCommasDropped, "123"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Short runs are copied; long ones, and one longer than a batch's
    // buffer, are kept as runs of the source.
    for (std::size_t units : {std::size_t{3}, std::size_t{1000},
                              std::size_t{(3u << 20) / c.unit.size() + 1}}) {
      std::string source = "<";
      std::string expected = "<";
      for (std::size_t i = 0; i < units; ++i) {
        source += c.unit;
        expected += c.written;
      }
      asc::Writer out(source);
      out.put('<');
      out.put(std::string_view(source).substr(1), c.mapping);
      out.put('>');
      asc::Text text = out.finish_text();
      expected += ">\x1a";
      EXPECT_EQ(text.size(), expected.size());
      EXPECT_TRUE(text.str() == expected);
      std::string batched;
      asc::Text::Batches batches(text);
      while (const std::vector<std::string_view>* runs = batches.next()) {
        for (std::string_view run : *runs) batched += run;
      }
      EXPECT_TRUE(batched == expected);
    }
  }
}

TEST(ShapeCheck, AcceptsTablesAndNamesWhatIsWrong) {
  struct Case {
    const char* name;
    std::string out;
    const char* error;
  } cases[] = {
      {"end byte alone", "\x1a", ""},
      {"table", "T,\r\nA,B\r\n1,2\r\n\x1a", ""},
      {"empty", "", "no end byte"},
      {"no end byte", "T,\r\n", "no end byte"},
      {"end byte not after line", "T,\x1a", "end byte not after CR LF"},
      {"LF alone", "T,\nA\r\n\x1a", "line 1 not ended by CR LF"},
      {"CR inside", "T\r,\r\n\x1a", "CR inside line 1"},
      {"too many data lines", "T\r\nL\r\n1\r\n2\r\n\x1a", "2 data lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(asc_shape_error(c.out, 1), c.error);
  }
  EXPECT_EQ(asc_shape_error(std::string(51, ',') + "\r\n\x1a", 1, true),
            "more than 51 fields on line 1");
  EXPECT_EQ(asc_shape_error(std::string(50, ',') + "\r\n\x1a", 1, true), "");
}

}  // namespace
