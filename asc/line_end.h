// Line ends of the texts the converters read: CR LF, LF alone and CR alone
// each end a line, whichever a producer wrote.
#ifndef ASC_LINE_END_H_
#define ASC_LINE_END_H_

#include <cstddef>
#include <string_view>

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
  while (pos < text.size() && !is_line_end_byte(text[pos])) ++pos;
  return pos < text.size() ? pos : text.size();
}

}  // namespace asc

#endif  // ASC_LINE_END_H_
