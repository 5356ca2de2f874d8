#include "sylk/input_marks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using sylk::InputMarks;
using sylk::Marking;

bool is_line_end(char c) { return c == '\r' || c == '\n'; }
bool is_stop(char c) { return is_line_end(c) || c == ';'; }

// Whether the line starting at `i` begins with B, C or E: the searches'
// meaning of a record line. The first line of a text is its header.
bool is_record_line(const std::string& text, std::size_t i) {
  return i > 0 && is_line_end(text[i - 1]) &&
         (text[i] == 'B' || text[i] == 'C' || text[i] == 'E');
}

// The searches done byte by byte, to hold the marks against.
std::size_t plain_next(const std::string& text, std::size_t from,
                       bool (*wanted)(const std::string&, std::size_t)) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (wanted(text, i)) return i;
  }
  return text.size();
}

bool stop_at(const std::string& text, std::size_t i) {
  return is_stop(text[i]);
}

std::uint64_t plain_bits(const std::string& text, std::size_t from,
                         bool (*wanted)(const std::string&, std::size_t)) {
  std::uint64_t bits = 0;
  for (std::size_t j = 0; j < 64 && from + j < text.size(); ++j) {
    if (wanted(text, from + j)) bits |= std::uint64_t{1} << j;
  }
  return bits;
}

// A text of `size` bytes, most of them bytes the marks are for, with runs
// of bytes of every value, so that each lane of a wide comparison meets
// each kind.
std::string random_text(std::size_t size, std::mt19937& random) {
  const std::string kinds = "\r\n;BCEDAK \"x";
  std::string text;
  while (text.size() < size) {
    if (random() % 8 == 0) {
      for (int i = 0; i < 16; ++i) text += static_cast<char>(random() % 256);
    } else {
      text += kinds[random() % kinds.size()];
    }
  }
  text.resize(size);
  return text;
}

// The places searched from, in an order that moves back and forth across
// the runs, and the places next to the edges of blocks and runs.
std::vector<std::size_t> places(std::size_t size, std::mt19937& random) {
  std::vector<std::size_t> at;
  const std::size_t run = InputMarks::kRun * InputMarks::kBlock;
  for (std::size_t edge = 0; edge <= size; edge += InputMarks::kBlock) {
    for (std::size_t near : {edge, edge + 1, edge + 63}) {
      if (near < size && (edge % run == 0 || random() % 4 == 0)) {
        at.push_back(near);
      }
    }
  }
  for (int i = 0; i < 300 && size > 0; ++i) at.push_back(random() % size);
  if (size > 0) at.push_back(size - 1);
  std::shuffle(at.begin(), at.end(), random);
  return at;
}

// Every search gives what the byte-by-byte search gives, each way of
// marking that this build has, on texts that end anywhere in a block
// and span several runs.
TEST(InputMarks, EveryWayOfMarkingFindsWhatAByteByByteSearchFinds) {
  std::vector<Marking> markings = sylk::usable_markings();
  ASSERT_FALSE(markings.empty());
  std::mt19937 random(11);
  const std::size_t run = InputMarks::kRun * InputMarks::kBlock;
  for (std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64},
        std::size_t{65}, run - 1, run, run + 64 + 7, 3 * run + 1000}) {
    std::string text = random_text(size, random);
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (Marking marking : markings) {
      SCOPED_TRACE("size " + std::to_string(size) + ", marking " +
                   std::to_string(static_cast<int>(marking)));
      InputMarks marks(begin, end, marking);
      for (std::size_t from : places(size, random)) {
        SCOPED_TRACE("from " + std::to_string(from));
        const char* p = begin + from;
        ASSERT_EQ(marks.next_stop(p) - begin, plain_next(text, from, stop_at));
        ASSERT_EQ(marks.next_record_line(p) - begin,
                  plain_next(text, from, is_record_line));
        std::uint64_t stops = plain_bits(text, from, stop_at);
        ASSERT_EQ(marks.stops_from(p), stops);
        // The near marks are the first kNear of these, or more of them.
        std::uint64_t lines = plain_bits(text, from, is_record_line);
        marks.hold(p);
        ASSERT_TRUE(marks.holds(p));
        std::uint64_t near_stops = marks.stops_near(p);
        std::uint64_t near_lines = marks.starts_near(p);
        const std::uint64_t kNearBits =
            (std::uint64_t{1} << InputMarks::kNear) - 1;
        ASSERT_EQ(near_stops & kNearBits, stops & kNearBits);
        ASSERT_EQ(near_stops & ~stops, 0u);
        ASSERT_EQ(near_lines & kNearBits, lines & kNearBits);
        ASSERT_EQ(near_lines & ~lines, 0u);
      }
      // Searches from the end find nothing.
      ASSERT_EQ(marks.next_stop(end), end);
      ASSERT_EQ(marks.next_record_line(end), end);
      ASSERT_EQ(marks.stops_from(end), 0u);
    }
  }
}

// The marks of plain cell records, byte by byte, for the places from the
// start of a line on.
struct PlainRecords {
  const std::string& text;

  bool at(std::size_t i, char c) const {
    return i < text.size() && text[i] == c;
  }
  bool line_end_at(std::size_t i) const {
    return i < text.size() && is_line_end(text[i]);
  }
  bool stop_at(std::size_t i) const {
    return i < text.size() && is_stop(text[i]);
  }
  bool digit_at(std::size_t i) const {
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
  }
  bool line_start(std::size_t i) const {
    return i > 0 && i < text.size() && line_end_at(i - 1) && !line_end_at(i);
  }
  // Whether the byte lies in a line that begins with no record letter.
  bool in_other_line(std::size_t i) const {
    if (line_end_at(i)) return false;
    std::size_t start = i;
    while (start > 0 && !line_end_at(start - 1)) --start;
    if (start == 0) return false;  // the header
    return !at(start, 'B') && !at(start, 'C') && !at(start, 'E');
  }
  bool field(std::size_t i) const {
    return i > 0 && at(i - 1, ';') && i < text.size() && !stop_at(i) &&
           !in_other_line(i);
  }
  // The first byte after the Y field at `y` that is not a digit of a
  // value of three digits, the first not 0; or 0 when there is none.
  std::size_t short_row_mark(std::size_t y) const {
    if (!digit_at(y + 1) || at(y + 1, '0')) return y + 1;
    if (!digit_at(y + 2)) return y + 2;
    if (!digit_at(y + 3)) return y + 3;
    return 0;
  }
  // K, X, Y and the quote: the letters of plain fields, and the bytes that
  // no plain value begins with.
  bool letter_or_quote(std::size_t i) const {
    return at(i, 'K') || at(i, 'X') || at(i, 'Y') || at(i, '"');
  }
  bool unplain(std::size_t i) const {
    if (!in_other_line(i)) {
      if (i > 0 && field(i - 1) && letter_or_quote(i)) return true;
      if (i > 0 && at(i - 1, ';') && at(i, ';')) return true;
      if (i >= 22) {
        bool long_value = true;
        for (std::size_t j = i - 22; j <= i; ++j) long_value &= !stop_at(j);
        if (long_value) return true;
      }
      for (std::size_t back = 1; back <= 3 && back <= i; ++back) {
        std::size_t y = i - back;
        // A field of the letter 0 is not plain, and is marked so too.
        if (field(y) && (at(y, 'Y') || at(y, '0')) && short_row_mark(y) == i) {
          return true;
        }
      }
    }
    if (field(i) && !letter_or_quote(i)) return true;
    if (i > 0 && line_start(i - 1) && at(i - 1, 'C') && !at(i, ';')) {
      return true;
    }
    return line_start(i) && (at(i, 'B') || at(i, 'E'));
  }
};

// A text of lines of cell records and other records, most of them plain
// and some not, each of a random length, so that every mark meets every
// place of a block and every edge of a run.
std::string random_records(std::size_t size, std::mt19937& random) {
  const std::vector<std::string> fields = {";X1",
                                           ";X12",
                                           ";X123",
                                           ";Y100",
                                           ";Y5432",
                                           ";Y12",
                                           ";Y012",
                                           ";Y1a3",
                                           ";Y",
                                           ";K7",
                                           ";K1.5",
                                           ";K\"a\"",
                                           ";K;;",
                                           ";E1",
                                           ";\"5",
                                           ";0",
                                           ";KX",
                                           ";K1\"2",
                                           ";Y1\"2",
                                           ";K" + std::string(21, '8'),
                                           ";K" + std::string(22, '9'),
                                           ";"};
  const std::vector<std::string> lines = {
      "C", "C", "C", "C", "F;X3;Y9", "B;Y9;X2", "E", "CX;X3", "", "\"C;X1"};
  const std::vector<std::string> ends = {"\r\n", "\n", "\r"};
  std::string text = "ID;P\r\n";
  while (text.size() < size) {
    std::string line = lines[random() % lines.size()];
    if (line == "C") {
      for (int n = random() % 5; n > 0; --n) {
        line += fields[random() % fields.size()];
      }
    }
    text += line + ends[random() % ends.size()];
  }
  text.resize(size);
  return text;
}

// From every line start, each way of marking finds what the marks of plain
// cell records are byte by byte: where they cease to be plain, their
// fields, and the lines that begin with a record letter.
TEST(InputMarks, PlainRecordsAreMarkedAsByteByByte) {
  std::mt19937 random(7);
  const std::size_t run = InputMarks::kRun * InputMarks::kBlock;
  for (std::size_t size :
       {std::size_t{40}, std::size_t{700}, run + 300, 3 * run + 77}) {
    std::string text = random_records(size, random);
    PlainRecords plain{text};
    const char* begin = text.data();
    for (Marking marking : sylk::usable_markings()) {
      SCOPED_TRACE("size " + std::to_string(size) + ", marking " +
                   std::to_string(static_cast<int>(marking)));
      InputMarks marks(begin, begin + text.size(), marking);
      std::vector<std::size_t> starts;
      for (std::size_t i = 1; i < text.size(); ++i) {
        if (plain.line_start(i) && (random() % 3 == 0 || i % run < 200)) {
          starts.push_back(i);
        }
      }
      std::shuffle(starts.begin(), starts.end(), random);
      for (std::size_t from : starts) {
        SCOPED_TRACE("from " + std::to_string(from));
        marks.hold(begin + from);
        // The run held covers `from` and ends at the edge of a block, or at
        // the end of the text.
        std::size_t held_end =
            static_cast<std::size_t>(marks.held_end() - begin);
        ASSERT_GT(held_end, from);
        ASSERT_LE(held_end - from, static_cast<std::size_t>(run));
        ASSERT_TRUE(held_end == text.size() ||
                    held_end % InputMarks::kBlock == 0);
        std::size_t unplain = from;
        while (unplain < held_end && !plain.unplain(unplain)) ++unplain;
        ASSERT_EQ(marks.next_unplain(begin + from, begin + held_end) - begin,
                  unplain);
        // The near marks are the first kNear of them, or more, within the
        // text.
        std::uint64_t in_text = ~std::uint64_t{0};
        if (text.size() - from < 64) {
          in_text = (std::uint64_t{1} << (text.size() - from)) - 1;
        }
        const std::uint64_t kNearBits =
            (std::uint64_t{1} << InputMarks::kNear) - 1;
        std::uint64_t near = 0;
        for (std::size_t j = 0; j < 64 && from + j < text.size(); ++j) {
          if (plain.unplain(from + j)) near |= std::uint64_t{1} << j;
        }
        std::uint64_t near_unplain = marks.unplain_near(begin + from) & in_text;
        ASSERT_EQ(near_unplain & kNearBits, near & kNearBits);
        ASSERT_EQ(near_unplain & ~near, 0u);
        std::size_t at = from + random() % (held_end - from + 1);
        std::size_t record_line = from;
        for (std::size_t i = from + 1; i <= at; ++i) {
          if (is_record_line(text, i)) record_line = i;
        }
        ASSERT_EQ(marks.last_record_line(begin + from, begin + at) - begin,
                  record_line);
        std::vector<std::size_t> fields;
        for (std::size_t i = from; i < at; ++i) {
          if (plain.field(i)) fields.push_back(i);
        }
        std::vector<std::size_t> found;
        marks.each_field(begin + from, begin + at, [&](const char* letter) {
          found.push_back(static_cast<std::size_t>(letter - begin));
        });
        ASSERT_EQ(found, fields);
        const char* last = marks.last_field(begin + from, begin + at);
        ASSERT_EQ(
            last == nullptr ? -1 : last - begin,
            fields.empty() ? -1 : static_cast<std::ptrdiff_t>(fields.back()));
      }
    }
  }
}

}  // namespace
