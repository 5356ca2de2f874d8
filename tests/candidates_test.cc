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
bool is_candidate(std::string_view t, std::size_t i, sylk::Outside outside) {
  auto at = [&](std::size_t j) { return j < t.size() ? t[j] : '\n'; };
  auto within = [&](std::size_t j, char low, char high) {
    return at(j) >= low && at(j) <= high;
  };
  bool line_start = i == 0 || is_line_end(t[i - 1]);
  bool three_digits =
      within(i + 2, '1', '9') && is_digit(at(i + 3)) && is_digit(at(i + 4));
  if (t[i] == '"') return true;
  if (t[i] == ';' && at(i + 1) == ';') return true;
  if (outside == sylk::Outside::kRow) {
    if (t[i] == ';' && at(i + 1) == 'Y' && !three_digits) return true;
  } else {
    if (t[i] == ';' && at(i + 1) == 'Y') return true;
    bool over_51 = three_digits ||
                   (at(i + 2) == '5' && within(i + 3, '2', '9')) ||
                   (within(i + 2, '6', '9') && is_digit(at(i + 3)));
    if (t[i] == ';' && at(i + 1) == 'X' && !over_51) return true;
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

std::size_t plain_next(std::string_view t, std::size_t from,
                       sylk::Outside outside) {
  for (std::size_t i = from; i < t.size(); ++i) {
    if (is_candidate(t, i, outside)) return i;
  }
  return t.size();
}

const sylk::Outside kOutsides[] = {sylk::Outside::kRow, sylk::Outside::kColumn};

// Finds in a copy of exactly the text's size, so that a look past its end
// shows under AddressSanitizer.
std::size_t found(const std::string& text, std::size_t from,
                  sylk::Outside outside, sylk::Finding finding) {
  std::unique_ptr<char[]> copy(new char[text.size()]);
  std::copy(text.begin(), text.end(), copy.get());
  return sylk::next_candidate(std::string_view(copy.get(), text.size()), from,
                              outside, finding);
}

TEST(Candidates, EachPatternIsFoundAndItsNearMissesAreNot) {
  struct Case {
    const char* name;
    std::string text;
    // From position 1, while the row lies outside the table and while the
    // column does in a row within it; kNone: none.
    std::size_t row;
    std::size_t column;
  };
  constexpr std::size_t kNone = std::string::npos;
  // Each line is short, so that no eight-byte group lacks a stop.
  const Case cases[] = {
      {"a quote", "ID;P\nC;K\"ab", 8, 8},
      {"a doubled semicolon", "ID;P\nC;K;;", 8, 8},
      {"a row of two digits", "ID;P\nC;Y12;K", 6, 6},
      {"a row of three digits, the first 0", "ID;P\nC;Y099", 6, 6},
      {"a row of three digits", "ID;P\nC;Y100;K", kNone, 6},
      {"a row of nines", "ID;P\nC;Y999;K", kNone, 6},
      {"a row whose bytes lie just past the digits",
       "ID;P\nC;Y:00;Y1/0;Y10:", 6, 6},
      {"a row whose later bytes lie just past the digits", "ID;P\nC;Y1/0", 6,
       6},
      {"a row ending just past the digits", "ID;P\nC;Y10:", 6, 6},
      {"a row with a blank", "ID;P\nC;Y 100", 6, 6},
      {"a row cut by the end of the text", "ID;P\nC;Y10", 6, 6},
      {"a row after a column beyond the table", "ID;P\nC;X60;Y100", kNone, 10},
      {"a column of 52", "ID;P\nC;X52;K", kNone, kNone},
      {"a column of 59", "ID;P\nC;X59;K", kNone, kNone},
      {"a column of 60", "ID;P\nC;X60;K", kNone, kNone},
      {"a column of 99", "ID;P\nC;X99;K", kNone, kNone},
      {"a column of three digits", "ID;P\nC;X100;K", kNone, kNone},
      {"a column of 52 at the end of the text", "ID;P\nC;X52", kNone, kNone},
      {"a column of 51", "ID;P\nC;X51;K", kNone, 6},
      {"a column of 50", "ID;P\nC;X50;K", kNone, 6},
      {"a column of one digit", "ID;P\nC;X5;K", kNone, 6},
      {"a column of one digit 6 to 9", "ID;P\nC;X9;K", kNone, 6},
      {"a column of one digit at the end of the text", "ID;P\nC;X6", kNone, 6},
      {"a column whose bytes lie just past the digits", "ID;P\nC;X5:;K", kNone,
       6},
      {"a column whose second byte lies just below the digits", "ID;P\nC;X6/;K",
       kNone, 6},
      {"a column whose second byte lies just past the digits", "ID;P\nC;X6:;K",
       kNone, 6},
      {"a column whose first byte lies just past the digits", "ID;P\nC;X:00;K",
       kNone, 6},
      {"a column of three digits, the first 0", "ID;P\nC;X052;K", kNone, 6},
      {"a column of three digits, a byte past the digits", "ID;P\nC;X1/0",
       kNone, 6},
      {"a column below 1", "ID;P\nC;X-1;K", kNone, 6},
      {"a column with a blank", "ID;P\nC;X 60;K", kNone, 6},
      {"a column with a plus sign", "ID;P\nC;X+60;K", kNone, 6},
      {"a column with no value", "ID;P\nC;X;K", kNone, 6},
      {"an X with no semicolon before it", "ID;P\nC;KX5", kNone, kNone},
      {"a small x", "ID;P\nC;x5", kNone, kNone},
      {"a B after a LF", "ID;P\nB;Y", 5, 5},
      {"an E after a CR", "ID;P\rE", 5, 5},
      {"a B or E within a line", "ID;P\nC;KB;KE", kNone, kNone},
      {"a C without a semicolon", "ID;P\nCx", 5, 5},
      {"a C before a line end", "ID;P\nC\r\nC\nC", kNone, kNone},
      {"a C with a semicolon", "ID;P\r\nC;X99", kNone, kNone},
      {"a C within a line", "ID;P\nF;KCx", kNone, kNone},
      {"eight bytes without a stop", "ID;P\nC;K12345678901234;", 8, 8},
      {"seven bytes without a stop", "ID;P\nC;K123;4567890;", kNone, kNone},
      {"nothing after the start", "I", kNone, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (sylk::Outside outside : kOutsides) {
      SCOPED_TRACE(outside == sylk::Outside::kRow ? "row" : "column");
      std::size_t expected = outside == sylk::Outside::kRow ? c.row : c.column;
      if (expected == kNone) expected = c.text.size();
      for (sylk::Finding finding : sylk::usable_findings()) {
        SCOPED_TRACE(static_cast<int>(finding));
        EXPECT_EQ(found(c.text, 1, outside, finding), expected);
      }
    }
  }
}

TEST(Candidates, EveryWayFindsWhatAByteByByteSearchFinds) {
  std::mt19937 random(7);
  const std::string alphabet = "\"\r\n;;;;;YYXXXBCE0125569 ab";
  for (int round = 0; round < 400; ++round) {
    std::size_t size = random() % 80;
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
      // Runs of letters now and then, so that groups without stops occur.
      text += random() % 7 == 0 ? 'a' : alphabet[random() % alphabet.size()];
      if (random() % 29 == 0) text += std::string(random() % 20, 'a');
    }
    for (std::size_t from = 1; from <= text.size(); ++from) {
      for (sylk::Outside outside : kOutsides) {
        for (sylk::Finding finding : sylk::usable_findings()) {
          ASSERT_EQ(found(text, from, outside, finding),
                    plain_next(text, from, outside))
              << testing::PrintToString(text) << " from " << from
              << (outside == sylk::Outside::kRow ? " row" : " column")
              << " way " << static_cast<int>(finding);
        }
      }
    }
  }
}

}  // namespace
