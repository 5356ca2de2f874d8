// The checks every fuzz run and every replayed input must pass: the output of
// a conversion has the shape of ASC table text and is of the kind its input
// asks for, and the input's lines give the same table with their line ends
// all written as LF as with all written as CR LF.
#ifndef TESTS_OUTPUT_CHECK_H_
#define TESTS_OUTPUT_CHECK_H_

#include <algorithm>
#include <string>
#include <string_view>

#include "asc/asc.h"
#include "recode/recode.h"
#include "sylk/reader.h"
#include "tests/asc_check.h"
#include "tests/line_forms.h"

// Fields can be counted only when no text can hold a comma, that is when the
// input holds none at all.
inline bool input_without_comma(std::string_view input) {
  return input.find(asc::kSeparator) == std::string_view::npos;
}

// Returns an empty string when no field of a data line of the SYLK table
// `out` is longer than a cell's 21 characters, else the first line that has
// one. A comma in a text only makes its pieces shorter.
inline std::string sylk_cell_error(std::string_view out) {
  constexpr std::size_t kCellChars = 21;
  std::size_t start = 0;
  for (int line = 1; start < out.size(); ++line) {
    std::size_t end = out.find("\r\n", start);
    if (end == std::string_view::npos) break;
    for (std::size_t field = start; line > 2 && field <= end;) {
      std::size_t comma = out.substr(0, end).find(asc::kSeparator, field);
      if (comma == std::string_view::npos) comma = end;
      if (comma - field > kCellChars) {
        return "a field longer than 21 characters on line " +
               std::to_string(line);
      }
      field = comma + 1;
    }
    start = end + 2;
  }
  return "";
}

// `input` without the one UTF-8 byte-order mark it may begin with.
inline std::string_view without_byte_order_mark(std::string_view input) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (input.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    input.remove_prefix(kByteOrderMark.size());
  }
  return input;
}

// Returns an empty string when `out`, the result of converting the SYLK text
// `input`, is right, else what is wrong: only a text beginning with "ID;P"
// (after at most one byte-order mark) is convertible, its table has the shape
// of ASC table text, no cell of a data line holds more than 21 characters,
// and reading the C records field by field, in the same form `form`, gives
// the same table.
inline std::string sylk_output_error(
    std::string_view input, std::string_view out,
    asc::TextForm form = asc::TextForm::kAsItStands) {
  bool convertible = without_byte_order_mark(input).substr(0, 4) == "ID;P";
  if (!convertible) {
    return out.empty() ? "" : "output for a text without the header";
  }
  if (out.empty()) return "no output for a text with the header";
  std::string shape =
      asc_shape_error(out, asc::kMaxSylkDataLines, input_without_comma(input));
  if (!shape.empty()) return shape;
  std::string cells = sylk_cell_error(out);
  if (!cells.empty()) return cells;
  if (sylk::sylk_conversion(input, sylk::Reading::kFieldByField, form)
          .text.str() != out) {
    return "another table when C records are read field by field";
  }
  return "";
}

// Whether the first line of `input` is TABLE, alone on its line, after at
// most one UTF-8 byte-order mark: only such a text is DIF.
inline bool begins_with_table_line(std::string_view input) {
  constexpr std::string_view kTable = "TABLE";
  input = without_byte_order_mark(input);
  std::string_view rest = input.substr(std::min(kTable.size(), input.size()));
  return input.substr(0, kTable.size()) == kTable &&
         (rest.empty() || rest.front() == asc::kCr || rest.front() == asc::kLf);
}

// Returns an empty string when `out`, the result of converting the DIF text
// `input`, is right, else what is wrong: an empty result means not
// convertible; any other has the shape of ASC table text and begins with the
// title line, a text between double quotes followed by ",". A text whose
// first line is not TABLE is not DIF, and one holding no "D" has no DATA
// item: neither is convertible. The form of the text changes none of this.
inline std::string dif_output_error(
    std::string_view input, std::string_view out,
    asc::TextForm /*form*/ = asc::TextForm::kAsItStands) {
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

// Every character set a table can be written in, in order.
constexpr int kCharsets = static_cast<int>(recode::Charset::kUtf8) + 1;

// Whether `text` is UTF-8 throughout: no stray, overlong or cut form, no
// surrogate, nothing past U+10FFFF.
inline bool is_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t n = c < 0x80   ? 1
                    : c < 0xC2 ? 0
                    : c < 0xE0 ? 2
                    : c < 0xF0 ? 3
                    : c < 0xF5 ? 4
                               : 0;
    if (n == 0 || text.size() - i < n) return false;
    unsigned long point = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      point = point << 6 | (d & 0x3F);
    }
    unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < least[n] || point > 0x10FFFF ||
        (point >= 0xD800 && point <= 0xDFFF)) {
      return false;
    }
    i += n;
  }
  return true;
}

// What checks the output of a conversion of a text in a form: an empty
// string when it is right, else what is wrong.
using OutputError = std::string (*)(std::string_view input,
                                    std::string_view out, asc::TextForm form);

// Returns an empty string when `input` recoded into `charset` keeps every
// byte that marks records, fields and lines, and its conversion by `convert`
// passes `output_error` in the form of the recoded text (a UTF-8 table being
// UTF-8 throughout); else what is wrong.
inline std::string recoded_conversion_error(std::string_view input,
                                            recode::Charset charset,
                                            asc::Converter convert,
                                            OutputError output_error) {
  recode::Storage storage;
  std::string_view recoded = recode::recode(input, charset, &storage);
  std::string_view text = input;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  for (char mark : {'\r', '\n', '"', ';', ',', asc::kEndByte}) {
    if (std::count(text.begin(), text.end(), mark) !=
        std::count(recoded.begin(), recoded.end(), mark)) {
      return std::string("recoding changed the count of byte ") +
             std::to_string(static_cast<int>(mark));
    }
  }
  bool utf8 = charset == recode::Charset::kUtf8;
  if (utf8 ? !is_utf8(recoded) : recoded.size() > text.size()) {
    return "recoded text not one byte a character, or not UTF-8";
  }
  recode::Storage kept;
  std::string out = recode::convert(convert, input, charset, &kept).text.str();
  std::string error = output_error(recoded, out, recode::text_form(charset));
  if (error.empty() && utf8 && !is_utf8(out)) {
    error = "a UTF-8 table with a split character";
  }
  return error;
}

#endif  // TESTS_OUTPUT_CHECK_H_
