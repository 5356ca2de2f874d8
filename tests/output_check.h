// The checks every fuzz run and every replayed input must pass: the output of
// a conversion has the shape of ASC table text, is of the kind its input asks
// for, and stays the same when the input's line ends are written as LF.
#ifndef TESTS_OUTPUT_CHECK_H_
#define TESTS_OUTPUT_CHECK_H_

#include <algorithm>
#include <string>
#include <string_view>

#include "asc/asc.h"
#include "tests/asc_check.h"
#include "tests/line_forms.h"

// Fields can be counted only when no text can hold a comma, that is when the
// input holds none at all.
inline bool input_without_comma(std::string_view input) {
  return input.find(asc::kSeparator) == std::string_view::npos;
}

// Returns an empty string when `out`, the result of converting the SYLK text
// `input`, is right, else what is wrong: only a text beginning with "ID;P" is
// convertible, and its table has the shape of ASC table text.
inline std::string sylk_output_error(std::string_view input,
                                     std::string_view out) {
  bool convertible = input.substr(0, 4) == "ID;P";
  if (!convertible) {
    return out.empty() ? "" : "output for a text without the header";
  }
  if (out.empty()) return "no output for a text with the header";
  return asc_shape_error(out, asc::kMaxSylkDataLines,
                         input_without_comma(input));
}

// Whether the first line of `input` is TABLE, alone on its line, after at
// most one UTF-8 byte-order mark: only such a text is DIF.
inline bool begins_with_table_line(std::string_view input) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  constexpr std::string_view kTable = "TABLE";
  if (input.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    input.remove_prefix(kByteOrderMark.size());
  }
  std::string_view rest = input.substr(std::min(kTable.size(), input.size()));
  return input.substr(0, kTable.size()) == kTable &&
         (rest.empty() || rest.front() == asc::kCr || rest.front() == asc::kLf);
}

// Returns an empty string when `out`, the result of converting the DIF text
// `input`, is right, else what is wrong: an empty result means not
// convertible; any other has the shape of ASC table text and begins with the
// title line, a text between double quotes followed by ",". A text whose
// first line is not TABLE is not DIF, and one holding no "D" has no DATA
// item: neither is convertible.
inline std::string dif_output_error(std::string_view input,
                                    std::string_view out) {
  if (out.empty()) return "";
  if (!begins_with_table_line(input)) {
    return "output for a text whose first line is not TABLE";
  }
  if (input.find('D') == std::string_view::npos) {
    return "output for a text without a DATA item";
  }
  std::string shape =
      asc_shape_error(out, asc::kMaxDifDataLines, input_without_comma(input));
  if (!shape.empty()) return shape;
  std::string_view title = out.substr(0, out.find('\r'));
  if (title.size() < 3 || title.front() != asc::kQuote ||
      title.substr(title.size() - 2) != "\",") {
    return "title line not a quoted text followed by \",\"";
  }
  return "";
}

#endif  // TESTS_OUTPUT_CHECK_H_
