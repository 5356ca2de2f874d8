#include "sylk/candidates.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <string_view>

namespace {

bool is_line_end(char c) { return c == '\r' || c == '\n'; }
bool is_stop(char c) { return is_line_end(c) || c == ';'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The candidates looked for byte by byte, to hold every way of finding
// them against.
bool is_candidate(std::string_view t, std::size_t i) {
  auto at = [&](std::size_t j) { return j < t.size() ? t[j] : '\n'; };
  bool line_start = i == 0 || is_line_end(t[i - 1]);
  if (t[i] == '"') return true;
  if (t[i] == ';' && at(i + 1) == ';') return true;
  if (t[i] == ';' && at(i + 1) == 'Y' &&
      !(at(i + 2) >= '1' && at(i + 2) <= '9' && is_digit(at(i + 3)) &&
        is_digit(at(i + 4)))) {
    return true;
  }
  if (line_start && (t[i] == 'B' || t[i] == 'E')) return true;
  if (line_start && t[i] == 'C' && at(i + 1) != ';' &&
      !is_line_end(at(i + 1))) {
    return true;
  }
  if (i % 8 == 0 && i + 8 <= t.size()) {
    bool stop = false;
    for (std::size_t j = i; j < i + 8; ++j) stop = stop || is_stop(t[j]);
    if (!stop) return true;
  }
  return false;
}

std::size_t plain_next(std::string_view t, std::size_t from) {
  for (std::size_t i = from; i < t.size(); ++i) {
    if (is_candidate(t, i)) return i;
  }
  return t.size();
}

// Finds in a copy of exactly the text's size, so that a look past its end
// shows under AddressSanitizer.
std::size_t found(const std::string& text, std::size_t from,
                  sylk::Finding finding) {
  std::unique_ptr<char[]> copy(new char[text.size()]);
  std::copy(text.begin(), text.end(), copy.get());
  return sylk::next_candidate(std::string_view(copy.get(), text.size()), from,
                              finding);
}

TEST(Candidates, EachPatternIsFoundAndItsNearMissesAreNot) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t expected;  // from position 1; npos: none
  };
  constexpr std::size_t kNone = std::string::npos;
  // Each line is short, so that no eight-byte group lacks a stop.
  const Case cases[] = {
      {"a quote", "ID;P\nC;K\"ab", 8},
      {"a doubled semicolon", "ID;P\nC;K;;", 8},
      {"a row of two digits", "ID;P\nC;Y12;K", 6},
      {"a row of three digits, the first 0", "ID;P\nC;Y099", 6},
      {"a row of three digits", "ID;P\nC;Y100;X", kNone},
      {"a row of nines", "ID;P\nC;Y999;X", kNone},
      {"a row whose bytes lie just past the digits",
       "ID;P\nC;Y:00;Y1/0;Y10:", 6},
      {"a row whose later bytes lie just past the digits", "ID;P\nC;Y1/0", 6},
      {"a row ending just past the digits", "ID;P\nC;Y10:", 6},
      {"a row with a blank", "ID;P\nC;Y 100", 6},
      {"a row cut by the end of the text", "ID;P\nC;Y10", 6},
      {"a B after a LF", "ID;P\nB;Y", 5},
      {"an E after a CR", "ID;P\rE", 5},
      {"a B or E within a line", "ID;P\nC;KB;KE", kNone},
      {"a C without a semicolon", "ID;P\nCx", 5},
      {"a C before a line end", "ID;P\nC\r\nC\nC", kNone},
      {"a C with a semicolon", "ID;P\r\nC;X1", kNone},
      {"a C within a line", "ID;P\nF;KCx", kNone},
      {"eight bytes without a stop", "ID;P\nC;K12345678901234;", 8},
      {"seven bytes without a stop", "ID;P\nC;K123;4567890;", kNone},
      {"nothing after the start", "I", kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (sylk::Finding finding : sylk::usable_findings()) {
      SCOPED_TRACE(static_cast<int>(finding));
      std::size_t expected = c.expected == kNone ? c.text.size() : c.expected;
      EXPECT_EQ(found(c.text, 1, finding), expected);
    }
  }
}

TEST(Candidates, EveryWayFindsWhatAByteByByteSearchFinds) {
  std::mt19937 random(7);
  const std::string alphabet = "\"\r\n;;;;YYBCEX0159 ab";
  for (int round = 0; round < 400; ++round) {
    std::size_t size = random() % 80;
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
      // Runs of letters now and then, so that groups without stops occur.
      text += random() % 7 == 0 ? 'a' : alphabet[random() % alphabet.size()];
      if (random() % 29 == 0) text += std::string(random() % 20, 'a');
    }
    for (std::size_t from = 1; from <= text.size(); ++from) {
      for (sylk::Finding finding : sylk::usable_findings()) {
        ASSERT_EQ(found(text, from, finding), plain_next(text, from))
            << testing::PrintToString(text) << " from " << from << " way "
            << static_cast<int>(finding);
      }
    }
  }
}

}  // namespace
