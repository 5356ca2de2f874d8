// Line ends of the texts the converters read: CR LF, LF alone and CR alone
// each end a line, whichever a producer wrote.
#ifndef ASC_LINE_END_H_
#define ASC_LINE_END_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Whether one of the eight bytes of `word` equals `byte`.
inline bool word_holds(std::uint64_t word, unsigned char byte) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  std::uint64_t x = word ^ (kOnes * byte);
  return ((x - kOnes) & ~x & kHighs) != 0;
}

// Position of the first CR or LF at or after `pos`, or the text's size.
// Lines are passed over eight bytes at a time: a word holds a line end when
// one of its bytes equals CR or LF.
inline std::size_t find_line_end(std::string_view text, std::size_t pos) {
  const std::size_t n = text.size();
  while (pos + sizeof(std::uint64_t) <= n) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + pos, sizeof word);
    if (word_holds(word, '\r') || word_holds(word, '\n')) break;
    pos += sizeof word;
  }
  while (pos < n && !is_line_end_byte(text[pos])) ++pos;
  return pos < n ? pos : n;
}

}  // namespace asc

#endif  // ASC_LINE_END_H_
