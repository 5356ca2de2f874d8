#include "sylk/number.h"

#include <algorithm>
#include <cstdint>

namespace sylk {
namespace {

// An exponent of more digits than this is taken as one that cannot fit: its
// value would not be held in 64 bits, and no cell could show it anyway.
constexpr std::size_t kMaxExponentDigits = 18;

// The parts of a number as written.
struct Number {
  std::string_view sign;      // "", "+" or "-"
  std::string_view integer;   // the digits before the point
  std::string_view fraction;  // the digits after it
  std::string_view exponent;  // the whole exponent part; "" when there is none
  char exponent_letter = 'E';
  std::string_view exponent_sign;
  std::string_view exponent_digits;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Takes a "+" or "-" off the start of `text`, if there is one, and returns it.
std::string_view take_sign(std::string_view& text) {
  std::size_t n = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  std::string_view sign = text.substr(0, n);
  text.remove_prefix(n);
  return sign;
}

// Takes the digits off the start of `text` and returns them.
std::string_view take_digits(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && is_digit(text[n])) ++n;
  std::string_view digits = text.substr(0, n);
  text.remove_prefix(n);
  return digits;
}

bool parse(std::string_view text, Number* x) {
  x->sign = take_sign(text);
  x->integer = take_digits(text);
  if (!text.empty() && text[0] == '.') {
    text.remove_prefix(1);
    x->fraction = take_digits(text);
  }
  if (x->integer.empty() && x->fraction.empty()) return false;
  if (!text.empty() && (text[0] == 'E' || text[0] == 'e')) {
    x->exponent = text;
    x->exponent_letter = text[0];
    text.remove_prefix(1);
    x->exponent_sign = take_sign(text);
    x->exponent_digits = take_digits(text);
    if (x->exponent_digits.empty()) return false;
  }
  return text.empty();
}

// Adds one to a string of digits. False when the carry runs past the first
// digit, which leaves every digit 0.
bool add_one(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return true;
    }
    digits[i] = '0';
  }
  return false;
}

// The exponent part of `x` one higher. Its sign stays as written, unless the
// exponent was -0, and it keeps at least as many digits.
std::string raised_exponent(const Number& x) {
  std::string sign(x.exponent_sign);
  std::string digits(x.exponent_digits);
  if (sign != "-") {
    if (!add_one(digits)) digits.insert(0, 1, '1');
  } else if (digits.find_first_not_of('0') == std::string::npos) {
    sign = "+";
    digits.back() = '1';
  } else {
    std::size_t i = digits.size();
    while (digits[--i] == '0') digits[i] = '9';
    --digits[i];
  }
  return x.exponent_letter + sign + digits;
}

// The number made of `sign`, `digits` with the point after the first
// `integer_length` of them, and `exponent`; zeros at the end of the fraction
// are dropped, and the point with them. Empty when it is longer than `width`.
std::string join(std::string_view sign, const std::string& digits,
                 std::size_t integer_length, std::string_view exponent,
                 std::size_t width) {
  std::string integer = digits.substr(0, integer_length);
  std::string fraction = digits.substr(integer_length);
  fraction.erase(fraction.find_last_not_of('0') + 1);
  if (integer.empty() && fraction.empty()) integer = "0";
  std::string out(sign);
  out += integer;
  if (!fraction.empty()) out += '.' + fraction;
  out += exponent;
  return out.size() <= width ? out : std::string();
}

// The number rounded in its own layout: digits after the point are given up
// until it fits. Empty when even its integer part does not fit.
std::string round_in_layout(const Number& x, std::size_t width) {
  std::size_t fixed = x.sign.size() + x.integer.size() + x.exponent.size();
  if (fixed > width) return std::string();
  std::size_t room = width - fixed;  // for the point and the fraction
  std::size_t keep = room >= 2 ? std::min(room - 1, x.fraction.size()) : 0;
  std::string digits(x.integer);
  digits += x.fraction.substr(0, keep);
  std::size_t integer_length = x.integer.size();
  std::string exponent(x.exponent);
  bool round_up = keep < x.fraction.size() && x.fraction[keep] >= '5';
  if (round_up && !add_one(digits)) {
    if (x.exponent.empty() || digits.empty()) {
      // 99.9 gives 100: the integer part gains a digit.
      digits.insert(0, 1, '1');
      ++integer_length;
    } else {
      // 9.99E+19 gives 1.00E+20: the digits keep their places.
      digits[0] = '1';
      exponent = raised_exponent(x);
    }
  }
  return join(x.sign, digits, integer_length, exponent, width);
}

// The exponent part `letter`, sign and at least `min_digits` digits.
std::string exponent_part(char letter, std::int64_t exponent,
                          std::size_t min_digits) {
  std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
  if (digits.size() < min_digits) {
    digits.insert(0, min_digits - digits.size(), '0');
  }
  return letter + std::string(exponent < 0 ? "-" : "+") + digits;
}

// The number written d.ddd...E+nn from its first non-zero digit, rounded to
// fit. Empty when its exponent does not leave room for one digit.
std::string round_to_exponent_form(const Number& x, std::size_t width) {
  std::string digits(x.integer);
  digits += x.fraction;
  std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return join(x.sign, "", 0, "", width);
  std::string_view written = x.exponent_digits;
  written.remove_prefix(
      std::min(written.find_first_not_of('0'), written.size()));
  if (written.size() > kMaxExponentDigits) return std::string();
  std::int64_t exponent = 0;
  for (char c : written) exponent = exponent * 10 + (c - '0');
  if (x.exponent_sign == "-") exponent = -exponent;
  // The point moves to just after the first non-zero digit.
  exponent += static_cast<std::int64_t>(x.integer.size()) -
              static_cast<std::int64_t>(first) - 1;
  char letter = x.exponent.empty() ? 'E' : x.exponent_letter;
  std::size_t min_digits = std::max<std::size_t>(2, x.exponent_digits.size());
  std::string part = exponent_part(letter, exponent, min_digits);
  std::size_t fixed = x.sign.size() + 1 + part.size();
  if (fixed > width) return std::string();
  std::size_t room = width - fixed;  // for the point and the fraction
  std::size_t rest = digits.size() - first - 1;
  std::size_t keep = room >= 2 ? std::min(room - 1, rest) : 0;
  std::string mantissa = digits.substr(first, 1 + keep);
  std::size_t next = first + 1 + keep;
  if (next < digits.size() && digits[next] >= '5' && !add_one(mantissa)) {
    mantissa[0] = '1';
    part = exponent_part(letter, exponent + 1, min_digits);
  }
  return join(x.sign, mantissa, 1, part, width);
}

}  // namespace

bool is_number(std::string_view text) {
  // The same grammar as parse, in one pass without the parts: every cell
  // value that takes only numbers is asked.
  const char* p = text.data();
  const char* end = p + text.size();
  auto digits = [&] {
    const char* from = p;
    while (p != end && is_digit(*p)) ++p;
    return p != from;
  };
  if (p != end && (*p == '+' || *p == '-')) ++p;
  bool mantissa = digits();
  if (p != end && *p == '.') {
    ++p;
    mantissa = digits() || mantissa;
  }
  if (!mantissa) return false;
  if (p != end && (*p == 'E' || *p == 'e')) {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    if (!digits()) return false;
  }
  return p == end;
}

std::string round_to_fit(std::string_view number, std::size_t width) {
  Number x;
  if (!parse(number, &x)) return std::string();
  std::string out = round_in_layout(x, width);
  return out.empty() ? round_to_exponent_form(x, width) : out;
}

}  // namespace sylk
