// The byte rules every reader of a text shares: searches for a few bytes,
// the lengths and bounds of UTF-8 characters, and the byte-order mark. Each
// routine looks only at the bytes of the text it is given.
#ifndef ASC_BYTES_H_
#define ASC_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace asc {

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
  // A position at or past the end finds nothing, however far past it lies:
  // the searches below add to it.
  if (pos >= n) return n;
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

// The place of the last `c` in the text, or npos. The text is searched
// from its end eight bytes at a time.
inline std::size_t find_last(std::string_view text, char c) {
  std::size_t pos = text.size();
  while (pos >= sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + pos - sizeof word, sizeof word);
    if (word_holds(word, static_cast<unsigned char>(c))) break;
    pos -= sizeof word;
  }
  for (; pos > 0; --pos) {
    if (text[pos - 1] == c) return pos - 1;
  }
  return std::string_view::npos;
}

// The position of the first byte from `from` on that is not ASCII, or the
// size of `text`; eight bytes at a time. `from` lies within the text or at
// its end.
inline std::size_t next_non_ascii(std::string_view text, std::size_t from) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  const char* p = text.data();
  std::size_t n = text.size();
  while (n - from >= sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, p + from, sizeof word);
    if (word & kHighBits) break;
    from += sizeof word;
  }
  while (from < n && static_cast<unsigned char>(p[from]) < 0x80) ++from;
  return from;
}

// The number of bytes of the UTF-8 character that the byte `lead` begins:
// 1 for ASCII, 2 to 4 for a lead byte, 0 for a byte that begins none (one
// inside a character, or a lead of a form written too long or past
// U+10FFFF).
inline int utf8_length(int lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The number of bytes of the code point `point` in UTF-8.
inline int utf8_length_of(char32_t point) {
  return point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
}

// Whether `c` may follow `lead` as the byte at `place` (1 to 3) of its
// character: the second byte of some leads lies in a narrower range, which
// keeps out characters written too long, surrogates and code points past
// U+10FFFF.
inline bool utf8_follows(int lead, int place, int c) {
  int low = 0x80;
  int high = 0xBF;
  if (place == 1) {
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  return c >= low && c <= high;
}

// The length of the UTF-8 character at `p`, of at most `left` bytes (1 or
// more), and its code point in `*point`; 0 when the bytes there are not one
// (a stray or overlong form, a surrogate, a character cut short).
inline int read_utf8(const char* p, std::size_t left, char32_t* point) {
  const int lead = static_cast<unsigned char>(p[0]);
  const int length = utf8_length(lead);
  if (length == 0 || left < static_cast<std::size_t>(length)) return 0;
  // The lead's own bits of the code point: none above its length's mark.
  char32_t value = static_cast<char32_t>(length == 1   ? lead
                                         : length == 2 ? lead & 0x1F
                                         : length == 3 ? lead & 0x0F
                                                       : lead & 0x07);
  for (int place = 1; place < length; ++place) {
    const int c = static_cast<unsigned char>(p[place]);
    if (!utf8_follows(lead, place, c)) return 0;
    value = value << 6 | static_cast<char32_t>(c & 0x3F);
  }
  *point = value;
  return length;
}

// Writes the code point `point` in UTF-8 at `out`, which has room for its
// utf8_length_of bytes; returns the position after it.
inline char* put_utf8(char32_t point, char* out) {
  if (point < 0x80) {
    *out++ = static_cast<char>(point);
  } else if (point < 0x800) {
    *out++ = static_cast<char>(0xC0 | point >> 6);
    *out++ = static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    *out++ = static_cast<char>(0xE0 | point >> 12);
    *out++ = static_cast<char>(0x80 | (point >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (point & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | point >> 18);
    *out++ = static_cast<char>(0x80 | (point >> 12 & 0x3F));
    *out++ = static_cast<char>(0x80 | (point >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (point & 0x3F));
  }
  return out;
}

// Where a text cut after its first `count` bytes must end so that it keeps
// no part of a UTF-8 character: before the last character begun within the
// cut when that character is valid and the bytes after the cut complete it,
// else at `count`. A byte that is not UTF-8 (a letter of a code page, a
// character cut short in the text itself) is kept as it stands. `byte(i)`
// gives the text's byte at `i` for `i` from `count` - 3 to `count` + 2, and
// any value above 0xFF (or below 0) past the text's end.
template <typename ByteAt>
int whole_character_end(int count, ByteAt byte) {
  for (int lead = count - 1; lead >= 0 && lead > count - 4; --lead) {
    const int c = byte(lead);
    if (c >= 0x80 && c <= 0xBF) continue;  // a byte inside a character
    const int length = utf8_length(c);
    if (lead + length <= count) return count;  // no character runs over
    for (int place = 1; place < length; ++place) {
      if (!utf8_follows(c, place, byte(lead + place))) return count;
    }
    return lead;
  }
  return count;
}

// The end of the first `count` bytes of `text` cut as whole_character_end
// cuts them; `count` is at most the text's size, of any length. Only the
// three bytes before the cut and the three after it are looked at.
inline std::size_t whole_character_cut(std::string_view text,
                                       std::size_t count) {
  const std::size_t start = count > 3 ? count - 3 : 0;
  const std::string_view near = text.substr(start, 6);
  auto byte = [&](int i) {
    std::size_t at = static_cast<std::size_t>(i);
    return at < near.size() ? static_cast<unsigned char>(near[at]) : 0x100;
  };
  return start + static_cast<std::size_t>(whole_character_end(
                     static_cast<int>(count - start), byte));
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

#endif  // ASC_BYTES_H_
