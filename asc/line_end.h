// Line ends of the texts the converters read: CR LF, LF alone and CR alone
// each end a line, whichever a producer wrote.
#ifndef ASC_LINE_END_H_
#define ASC_LINE_END_H_

#include <cstddef>
#include <string_view>

#include "asc/bytes.h"

namespace asc {

inline bool is_line_end_byte(int c) { return c == '\r' || c == '\n'; }

// Length of the line end that starts at `pos`: 2 for CR LF, 1 for CR or LF
// alone, 0 when `pos` holds no line end or lies at or past the end.
inline std::size_t line_end_length(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  if (text[pos] == '\n') return 1;
  if (text[pos] != '\r') return 0;
  return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
}

// Position of the first CR or LF at or after `pos`, or the text's size.
inline std::size_t find_line_end(std::string_view text, std::size_t pos) {
  return find_first_of(text, pos, '\r', '\n', '\n');
}

// Whether the line that holds `pos` ends with CR LF. In a text whose first
// line does, a LF alone is the line break that producers write inside a
// cell, not the end of a record.
inline bool line_ends_with_crlf(std::string_view text, std::size_t pos) {
  return line_end_length(text, find_line_end(text, pos)) == 2;
}

}  // namespace asc

#endif  // ASC_LINE_END_H_
