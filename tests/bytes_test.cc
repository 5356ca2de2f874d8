#include "asc/bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Texts of every length up to past two blocks of sixteen, so that a byte
// lies in a block of sixteen, in a word of eight or in the bytes after the
// last whole word, counted from either end.
constexpr std::size_t kLongest = 40;

std::string where(std::size_t at, std::size_t length) {
  return std::to_string(at) + " of " + std::to_string(length);
}

TEST(ByteSearch, FindsTheFirstOfThreeBytesWhenSeveralFollow) {
  for (std::size_t length = 2; length <= kLongest; ++length) {
    for (std::size_t at = 0; at + 1 < length; ++at) {
      // Every other wanted byte after the first, in the same word or not.
      std::string text(length, 'x');
      text[at] = '\n';
      for (std::size_t later = at + 1; later < length; later += 2) {
        text[later] = later % 4 == 1 ? '"' : '\r';
      }
      SCOPED_TRACE(where(at, length));
      EXPECT_EQ(asc::find_first_of(text, 0, '"', '\r', '\n'), at);
    }
  }
}

TEST(ByteSearch, FindsTheLastByteAtAnyOffsetOfATextOfAnyLength) {
  EXPECT_EQ(asc::find_last("", 'D'), std::string_view::npos);
  for (std::size_t length = 1; length <= kLongest; ++length) {
    const std::string none(length, 'x');
    EXPECT_EQ(asc::find_last(none, 'D'), std::string_view::npos) << length;
    for (std::size_t at = 0; at < length; ++at) {
      // The same byte before it, at every place, is not the last.
      std::string text = none;
      for (std::size_t before = 0; before < at; before += 3) text[before] = 'D';
      text[at] = 'D';
      SCOPED_TRACE(where(at, length));
      EXPECT_EQ(asc::find_last(text, 'D'), at);
      // A byte one above or below the wanted one is not it.
      text[at] = 'E';
      std::size_t previous =
          at == 0 ? std::string_view::npos : (at - 1) / 3 * 3;
      EXPECT_EQ(asc::find_last(text, 'D'), previous);
      text[at] = 'C';
      EXPECT_EQ(asc::find_last(text, 'D'), previous);
    }
  }
}

TEST(ByteSearch, FindsTheFirstByteThatIsNotAsciiFromAnyOffset) {
  for (std::size_t length = 0; length <= kLongest; ++length) {
    const std::string ascii(length, '\x7f');
    for (std::size_t from = 0; from <= length; ++from) {
      EXPECT_EQ(asc::next_non_ascii(ascii, from), length)
          << where(from, length);
    }
    for (std::size_t at = 0; at < length; ++at) {
      for (char high : {'\x80', '\xff'}) {
        std::string text = ascii;
        text[at] = high;
        if (at + 1 < length) text[length - 1] = high;  // a later one too
        SCOPED_TRACE(testing::PrintToString(high) + " at " + where(at, length));
        for (std::size_t from = 0; from <= at; ++from) {
          EXPECT_EQ(asc::next_non_ascii(text, from), at);
        }
        if (at + 1 < length) {
          EXPECT_EQ(asc::next_non_ascii(text, at + 1), length - 1);
        }
      }
    }
  }
}

TEST(Utf8, LengthOfTheCharacterEachByteBegins) {
  struct Case {
    int first, last, length;
  };
  const Case cases[] = {
      {0x00, 0x7F, 1},  // ASCII
      {0x80, 0xBF, 0},  // inside a character
      {0xC0, 0xC1, 0},  // only ever an overlong form
      {0xC2, 0xDF, 2}, {0xE0, 0xEF, 3},
      {0xF0, 0xF4, 4}, {0xF5, 0xFF, 0},  // past U+10FFFF
  };
  for (const Case& c : cases) {
    for (int lead = c.first; lead <= c.last; ++lead) {
      EXPECT_EQ(asc::utf8_length(lead), c.length) << lead;
    }
  }
}

TEST(Utf8, ReadsCharactersUpToTheBoundsOfEachForm) {
  struct Case {
    const char* name;
    std::string_view bytes;
    int length;  // 0: not a character
    char32_t point;
  };
  const Case cases[] = {
      {"ASCII", "A", 1, U'A'},
      {"highest ASCII", "\x7f", 1, 0x7F},
      {"lowest of two bytes", "\xc2\x80", 2, 0x80},
      {"overlong of two bytes", "\xc1\xbf", 0, 0},
      {"highest of two bytes", "\xdf\xbf", 2, 0x7FF},
      {"lowest of three bytes", "\xe0\xa0\x80", 3, 0x800},
      {"overlong of three bytes", "\xe0\x9f\xbf", 0, 0},
      {"below the surrogates", "\xed\x9f\xbf", 3, 0xD7FF},
      {"a surrogate", "\xed\xa0\x80", 0, 0},
      {"above the surrogates", "\xee\x80\x80", 3, 0xE000},
      {"highest of three bytes", "\xef\xbf\xbf", 3, 0xFFFF},
      {"lowest of four bytes", "\xf0\x90\x80\x80", 4, 0x10000},
      {"overlong of four bytes", "\xf0\x8f\xbf\xbf", 0, 0},
      {"highest character", "\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
      {"past the highest", "\xf4\x90\x80\x80", 0, 0},
      {"a lead past the highest", "\xf5\x80\x80\x80", 0, 0},
      {"a byte inside a character", "\x80", 0, 0},
      {"ASCII where a byte inside follows", "\xc3(", 0, 0},
      {"a lead where a byte inside follows", "\xe2\x82\xe2", 0, 0},
      {"cut short", "\xe2\x82", 0, 0},
      {"cut short of four", "\xf0\x9f\x98", 0, 0},
      {"a later byte above its range", "\xe2\xc0\x80", 0, 0},
      {"a last byte outside its range", "\xf0\x9f\x98\x7f", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char32_t point = 0;
    EXPECT_EQ(asc::read_utf8(c.bytes.data(), c.bytes.size(), &point), c.length);
    if (c.length == 0) continue;
    EXPECT_EQ(point, c.point);
    // Written back, it is the same bytes, and as long as its length says.
    EXPECT_EQ(asc::utf8_length_of(c.point), c.length);
    char out[4];
    char* end = asc::put_utf8(c.point, out);
    EXPECT_EQ(std::string_view(out, static_cast<std::size_t>(end - out)),
              c.bytes);
  }
}

TEST(Utf8, CutKeepsNoPartOfACharacter) {
  struct Case {
    const char* name;
    std::string_view text;
    std::size_t count;
    std::size_t end;
  };
  const Case cases[] = {
      {"ASCII", "abcd", 3, 3},
      {"before a character of two bytes", "ab\xc3\xa9", 3, 2},
      {"after a character of two bytes", "a\xc3\xa9x", 3, 3},
      {"one byte into three", "a\xe2\x82\xac", 2, 1},
      {"two bytes into three", "a\xe2\x82\xac", 3, 1},
      {"after three bytes", "a\xe2\x82\xac", 4, 4},
      {"three bytes into four", "\xf0\x9f\x98\x80", 3, 0},
      {"nothing", "\xc3\xa9", 0, 0},
      {"a character the text cuts short", "ab\xe2\x82", 3, 3},
      {"a lead of no character", "ab\xff\x80", 3, 3},
      {"an overlong form", "ab\xc1\xbf", 3, 3},
      {"a surrogate", "a\xed\xa0\x80", 2, 2},
      {"the cut on a byte inside", "ab\x80\x80", 3, 3},
      {"a code page's letters", "ab\xe9x", 3, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(asc::whole_character_cut(c.text, c.count), c.end) << c.name;
  }
  // Far into a long text, the character is cut at its own place too.
  for (std::size_t before = 0; before <= 300; before += 7) {
    const std::string text = std::string(before, 'a') + "\xf0\x9f\x98\x80z";
    for (std::size_t into = 0; into <= 4; ++into) {
      const std::size_t end = into == 4 ? before + 4 : before;
      EXPECT_EQ(asc::whole_character_cut(text, before + into), end)
          << into << " bytes into a character after " << before;
    }
  }
}

TEST(ByteOrderMark, OnlyOneWholeMarkAtTheStartCounts) {
  struct Case {
    std::string_view text;
    std::size_t length;
  };
  const Case cases[] = {
      {"", 0},
      {"\xef\xbb", 0},
      {"\xef\xbb\xbf", 3},
      {"\xef\xbb\xbfID", 3},
      {"\xef\xbb\xbf\xef\xbb\xbf", 3},
      {"I\xef\xbb\xbf", 0},
      {"\xef\xbb\xbe", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(asc::byte_order_mark_length(c.text), c.length)
        << testing::PrintToString(std::string(c.text));
  }
}

}  // namespace
