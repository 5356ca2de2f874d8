#include "sylk/input_marks.h"

#include <algorithm>

#include "asc/line_end.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define SYLK_MARKS_SSE2 1
#endif

namespace sylk {
namespace {

constexpr std::ptrdiff_t kBlock = InputMarks::kBlock;
using BlockBytes = InputMarks::BlockBytes;

// The kinds of bytes that the marks are made of, one flag each, as in
// BlockBytes.
struct ByteKinds {
  bool line_end, semicolon, record_letter, cell_letter, quote, field_letter,
      row_letter, digit, zero;
};

ByteKinds kinds_of(unsigned char c) {
  return {c == '\r' || c == '\n',
          c == ';',
          c == 'B' || c == 'C' || c == 'E',
          c == 'C',
          c == '"',
          c == 'K' || c == 'X' || c == 'Y',
          c == 'Y',
          c >= '0' && c <= '9',
          c == '0'};
}

// Finds the bytes of the `n` bytes (at most a block) from `p` on; the bytes
// of the block from the n-th on are of no kind.
void mark_bytes(const char* p, std::ptrdiff_t n, BlockBytes* bytes) {
  *bytes = {};
  for (std::ptrdiff_t j = 0; j < n; ++j) {
    std::uint64_t bit = std::uint64_t{1} << j;
    ByteKinds k = kinds_of(static_cast<unsigned char>(p[j]));
    if (k.line_end) bytes->line_ends |= bit;
    if (k.semicolon) bytes->semicolons |= bit;
    if (k.record_letter) bytes->record_letters |= bit;
    if (k.cell_letter) bytes->cell_letters |= bit;
    if (k.quote) bytes->quotes |= bit;
    if (k.field_letter) bytes->field_letters |= bit;
    if (k.row_letter) bytes->row_letters |= bit;
    if (k.digit) bytes->digits |= bit;
    if (k.zero) bytes->zeros |= bit;
  }
}

// The bits of the flags `flags` (each 0 or 1) of 8 bytes, bit j for
// flags[j]: the multiplication moves the flag of byte j to bit 56 + j, and
// no two of its terms meet.
std::uint64_t gather_flags(const unsigned char* flags) {
  std::uint64_t word = 0;
  for (int j = 0; j < 8; ++j) word |= std::uint64_t{flags[j]} << (8 * j);
  return (word * 0x0102040810204080u) >> 56;
}

// The bits of the 64 flags from `flags` on.
std::uint64_t gather_block(const unsigned char* flags) {
  std::uint64_t bits = 0;
  for (int k = 0; k < kBlock / 8; ++k) {
    bits |= gather_flags(flags + 8 * k) << (8 * k);
  }
  return bits;
}

// Each block a byte at a time into flags of a byte each, then the flags
// into bits, eight at once: loops of plain steps, which compilers turn into
// vector instructions where the target has them.
void mark_blocks_portable(const char* p, std::ptrdiff_t blocks,
                          BlockBytes* bytes) {
  for (std::ptrdiff_t i = 0; i < blocks; ++i) {
    const unsigned char* block =
        reinterpret_cast<const unsigned char*>(p + i * kBlock);
    unsigned char line_end[kBlock], semicolon[kBlock], record_letter[kBlock],
        cell_letter[kBlock], quote[kBlock], field_letter[kBlock],
        row_letter[kBlock], digit[kBlock], zero[kBlock];
    for (std::ptrdiff_t j = 0; j < kBlock; ++j) {
      unsigned char c = block[j];
      auto flag = [](bool b) { return static_cast<unsigned char>(b); };
      line_end[j] = flag((c == '\r') | (c == '\n'));
      semicolon[j] = flag(c == ';');
      // B and C are the two bytes that give C with their lowest bit set,
      // X and Y the two that give Y.
      record_letter[j] = flag(((c | 1) == 'C') | (c == 'E'));
      cell_letter[j] = flag(c == 'C');
      quote[j] = flag(c == '"');
      field_letter[j] = flag(((c | 1) == 'Y') | (c == 'K'));
      row_letter[j] = flag(c == 'Y');
      digit[j] = flag(static_cast<unsigned char>(c - '0') <= 9);
      zero[j] = flag(c == '0');
    }
    bytes[i] = {gather_block(line_end),      gather_block(semicolon),
                gather_block(record_letter), gather_block(cell_letter),
                gather_block(quote),         gather_block(field_letter),
                gather_block(row_letter),    gather_block(digit),
                gather_block(zero)};
  }
}

#if defined(SYLK_MARKS_SSE2)
// The bits of the bytes of a block that `kind` finds, its four parts of
// 16 bytes at once.
template <typename Kind>
std::uint64_t block_bits(const __m128i (&parts)[4], Kind kind) {
  std::uint64_t bits = 0;
  for (int part = 0; part < 4; ++part) {
    bits |= std::uint64_t{static_cast<unsigned>(
                _mm_movemask_epi8(kind(parts[part])))}
            << (16 * part);
  }
  return bits;
}

void mark_blocks_sse2(const char* p, std::ptrdiff_t blocks, BlockBytes* bytes) {
  for (std::ptrdiff_t i = 0; i < blocks; ++i) {
    __m128i parts[4];
    for (int part = 0; part < 4; ++part) {
      parts[part] = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(p + i * kBlock + 16 * part));
    }
    auto is = [](char wanted) {
      return [wanted](__m128i c) {
        return _mm_cmpeq_epi8(c, _mm_set1_epi8(wanted));
      };
    };
    BlockBytes& b = bytes[i];
    b.line_ends = block_bits(parts, [](__m128i c) {
      return _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('\r')),
                          _mm_cmpeq_epi8(c, _mm_set1_epi8('\n')));
    });
    b.semicolons = block_bits(parts, is(';'));
    // B and C are the two bytes that give C with their lowest bit set, X
    // and Y the two that give Y.
    auto low_set_is = [](char wanted) {
      return [wanted](__m128i c) {
        return _mm_cmpeq_epi8(_mm_or_si128(c, _mm_set1_epi8(1)),
                              _mm_set1_epi8(wanted));
      };
    };
    b.record_letters = block_bits(parts, [&](__m128i c) {
      return _mm_or_si128(low_set_is('C')(c), is('E')(c));
    });
    b.cell_letters = block_bits(parts, is('C'));
    b.quotes = block_bits(parts, is('"'));
    b.field_letters = block_bits(parts, [&](__m128i c) {
      return _mm_or_si128(low_set_is('Y')(c), is('K')(c));
    });
    b.row_letters = block_bits(parts, is('Y'));
    b.digits = block_bits(parts, [](__m128i c) {
      // The digits, moved to the least bytes there are, are the ten least.
      return _mm_cmplt_epi8(
          _mm_add_epi8(c, _mm_set1_epi8(static_cast<char>(0x80 - '0'))),
          _mm_set1_epi8(static_cast<char>(0x80 + 10)));
    });
    b.zeros = block_bits(parts, is('0'));
  }
}
#endif

#if defined(SYLK_MARKS_SSE2)
constexpr bool kSse2Built = true;
#else
constexpr bool kSse2Built = false;
#endif

// The function that marks blocks the way `marking` says.
InputMarks::MarkBlocks blocks_marker(Marking marking) {
#if defined(SYLK_MARKS_SSE2)
  if (marking == Marking::kSse2) return mark_blocks_sse2;
#endif
  (void)marking;
  return mark_blocks_portable;
}

// The bits of a pair of words, `high` above `low`, moved `n` places up
// (1 to 63): the high word of the result.
std::uint64_t high_shifted(std::uint64_t high, std::uint64_t low, unsigned n) {
  return (high << n) | (low >> (64 - n));
}

// The bytes of a block that are the 23rd or a later byte of a run of
// bytes that are no stops, `no_stops` and `before` being those of the
// block and of the block before: a field letter and a value of
// kLongValue bytes or more.
static_assert(InputMarks::kLongValue == 22,
              "long_values finds the runs of a letter and 22 bytes");
std::uint64_t long_values(std::uint64_t no_stops, std::uint64_t before) {
  // Where each 8 bytes of the block and the last 8 before it hold a stop,
  // no run is longer than 14 bytes.
  constexpr std::uint64_t kLow = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  std::uint64_t stops = ~no_stops;
  if ((before >> 56) != 0xFF && ((stops - kLow) & ~stops & kHigh) == 0) {
    return 0;
  }
  // Each step ands in the run again, moved as far as it reaches: runs of 2,
  // 4, 8, 16 and then 23 bytes.
  std::uint64_t high = no_stops;
  std::uint64_t low = before;
  for (unsigned n : {1u, 2u, 4u, 8u, 7u}) {
    std::uint64_t moved_high = high_shifted(high, low, n);
    low &= low << n;
    high &= moved_high;
  }
  return high;
}

}  // namespace

std::vector<Marking> usable_markings() {
  std::vector<Marking> usable = {Marking::kPortable};
  if (kSse2Built) usable.push_back(Marking::kSse2);
  return usable;
}

InputMarks::InputMarks(const char* begin, const char* end)
    : InputMarks(begin, end, usable_markings().back()) {}

InputMarks::InputMarks(const char* begin, const char* end, Marking marking)
    : mark_blocks_(blocks_marker(marking)), begin_(begin), end_(end) {}

void InputMarks::mark_run(const char* p) {
  run_ = begin_ + (p - begin_) / kBlock * kBlock;
  // The block before the run, where there is one, tells what its last
  // bytes carry into the run: it is marked first.
  const std::ptrdiff_t before = run_ > begin_ ? 1 : 0;
  const char* first = run_ - before * kBlock;
  BlockBytes bytes[kRun + 2];
  const std::ptrdiff_t count = kRun + 1 + before;
  std::ptrdiff_t left = end_ - first;
  std::ptrdiff_t whole = std::min(count, left / kBlock);
  mark_blocks_(first, whole, bytes);
  for (std::ptrdiff_t i = whole; i < count; ++i) {
    std::ptrdiff_t n = std::clamp(left - i * kBlock, std::ptrdiff_t{0}, kBlock);
    mark_bytes(n > 0 ? first + i * kBlock : end_, n, &bytes[i]);
  }
  // What the last byte before the run is: a line end, a ";", the first byte
  // of a cell record; and the bytes of its block that are no stops. Before
  // the text there is nothing: the first line of the text is the header,
  // which is never searched for, and a run of no stops begins with the
  // text.
  std::uint64_t end_before = 0;
  std::uint64_t semicolon_before = 0;
  std::uint64_t cell_line_before = 0;
  std::uint64_t no_stops_before = 0;
  // A Y field among the last three bytes before the run, and the digits of
  // its value there, as below. Its line is taken for a record line.
  std::uint64_t row_before = 0;
  std::uint64_t first_digit_before = 0;
  std::uint64_t second_digit_before = 0;
  if (before != 0) {
    const BlockBytes& b = bytes[0];
    end_before = b.line_ends >> 63;
    semicolon_before = b.semicolons >> 63;
    cell_line_before = (b.line_ends >> 62) & (b.cell_letters >> 63) & 1;
    no_stops_before = ~(b.line_ends | b.semicolons);
    std::uint64_t stops = b.line_ends | b.semicolons;
    std::uint64_t rows = (b.semicolons << 1) & ~stops & b.row_letters;
    std::uint64_t first_digit = (rows << 1) & b.digits & ~b.zeros;
    std::uint64_t second_digit = (first_digit << 1) & b.digits;
    row_before = rows >> 63;
    first_digit_before = first_digit >> 63;
    second_digit_before = second_digit >> 63;
  }
  // Whether the last byte before the block lies in a line that begins with
  // no record letter. Such lines are passed over whole, whatever they hold;
  // the line that the run begins in is taken for a record line, since the
  // reading never begins a run of plain records there.
  std::uint64_t in_other_line = 0;
  for (std::ptrdiff_t i = 0; i <= kRun; ++i) {
    const BlockBytes& b = bytes[i + before];
    std::uint64_t stops = b.line_ends | b.semicolons;
    // A line begins after a line end.
    std::uint64_t after_end = (b.line_ends << 1) | end_before;
    std::uint64_t line_starts = after_end & ~b.line_ends;
    std::uint64_t cell_lines = line_starts & b.cell_letters;
    std::uint64_t after_cell_line = (cell_lines << 1) | cell_line_before;
    std::uint64_t after_semicolon = (b.semicolons << 1) | semicolon_before;
    // The bytes of the other lines, from their first byte to their line
    // end: added to the bytes that are no line ends, each first byte
    // carries through its line up to the line end.
    std::uint64_t in_line = ~b.line_ends;
    std::uint64_t sum;
    std::uint64_t carried =
        __builtin_add_overflow(in_line, line_starts & ~b.record_letters, &sum);
    carried |= __builtin_add_overflow(sum, in_other_line, &sum);
    std::uint64_t other_lines = in_line & ~sum;
    in_other_line = carried;
    std::uint64_t fields = after_semicolon & ~stops & ~other_lines;
    std::uint64_t rows = fields & b.row_letters;
    stops_[i] = stops;
    starts_[i] = after_end & b.record_letters;
    fields_[i] = fields;
    // A Y whose value does not begin with three digits, the first not 0, is
    // marked at the first byte that is not such a digit, which lies in its
    // record: the value ends at a byte that is no digit.
    std::uint64_t first = (rows << 1) | row_before;
    std::uint64_t first_digit = first & b.digits & ~b.zeros;
    std::uint64_t second = (first_digit << 1) | first_digit_before;
    std::uint64_t second_digit = second & b.digits;
    std::uint64_t third = (second_digit << 1) | second_digit_before;
    std::uint64_t short_rows = (first & ~first_digit) |
                               (second & ~second_digit) | (third & ~b.digits);
    // In a cell record: a text, a ";;", a value longer than a cell, a field
    // of another letter, a Y of such a value; a "C" that no ";" follows;
    // and the B and E records.
    unplain_[i] =
        ((b.quotes | (after_semicolon & b.semicolons) |
          long_values(~stops, no_stops_before) | short_rows) &
         ~other_lines) |
        (fields & ~b.field_letters) |
        (after_cell_line & ~b.semicolons) |
        (line_starts & b.record_letters & ~b.cell_letters);
    end_before = b.line_ends >> 63;
    semicolon_before = b.semicolons >> 63;
    cell_line_before = cell_lines >> 63;
    no_stops_before = ~stops;
    row_before = rows >> 63;
    first_digit_before = first_digit >> 63;
    second_digit_before = second_digit >> 63;
  }
}

}  // namespace sylk
