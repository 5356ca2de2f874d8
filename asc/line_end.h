// Line ends of the texts the converters read: CR LF, LF alone and CR alone
// each end a line, whichever a producer wrote.
#ifndef ASC_LINE_END_H_
#define ASC_LINE_END_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The high bit of each byte of `word` that equals `byte`. Above the lowest
// such byte, others may be marked as well: only the lowest mark is exact.
inline std::uint64_t byte_marks(std::uint64_t word, unsigned char byte) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  std::uint64_t x = word ^ (kOnes * byte);
  return (x - kOnes) & ~x & kHighs;
}

// Whether one of the eight bytes of `word` equals `byte`.
inline bool word_holds(std::uint64_t word, unsigned char byte) {
  return byte_marks(word, byte) != 0;
}

// Position of the first byte at or after `pos` that equals `a`, `b` or `c`,
// or the text's size. The text is searched sixteen bytes at a time where the
// processor compares sixteen at once, else eight at a time; the first
// marked byte of a word read in memory order (the lowest on the hosts that
// store the lowest byte first) is the one found.
inline std::size_t find_first_of(std::string_view text, std::size_t pos, char a,
                                 char b, char c) {
  const std::size_t n = text.size();
#if defined(__SSE2__)
  const __m128i as = _mm_set1_epi8(a);
  const __m128i bs = _mm_set1_epi8(b);
  const __m128i cs = _mm_set1_epi8(c);
  while (pos + sizeof(__m128i) <= n) {
    __m128i block =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
    __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(block, as), _mm_cmpeq_epi8(block, bs)),
        _mm_cmpeq_epi8(block, cs));
    int marks = _mm_movemask_epi8(hits);
    if (marks != 0) return pos + static_cast<std::size_t>(__builtin_ctz(marks));
    pos += sizeof(__m128i);
  }
#endif
  while (pos + sizeof(std::uint64_t) <= n) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + pos, sizeof word);
    std::uint64_t marks =
        byte_marks(word, a) | byte_marks(word, b) | byte_marks(word, c);
    if (marks != 0) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      return pos + static_cast<std::size_t>(__builtin_ctzll(marks) / 8);
#else
      break;
#endif
    }
    pos += sizeof word;
  }
  while (pos < n && text[pos] != a && text[pos] != b && text[pos] != c) ++pos;
  return pos < n ? pos : n;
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

// A text may begin with a UTF-8 byte-order mark, which is no part of its
// first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The length of the one byte-order mark that `text` begins with, or 0.
inline std::size_t byte_order_mark_length(std::string_view text) {
  return text.substr(0, kByteOrderMark.size()) == kByteOrderMark
             ? kByteOrderMark.size()
             : 0;
}

}  // namespace asc

#endif  // ASC_LINE_END_H_
