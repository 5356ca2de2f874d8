#include "sylk/input_marks.h"

#include <algorithm>
#include <cstring>

#include "asc/line_end.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define SYLK_MARKS_SSE2 1
#endif

namespace sylk {
namespace {

constexpr std::ptrdiff_t kBlock = InputMarks::kBlock;
using BlockBytes = InputMarks::BlockBytes;

// The bits of the flags `flags` (each 0 or 1) of 8 bytes, bit j for
// flags[j]: the multiplication moves the flag of byte j to bit 56 + j, and
// no two of its terms meet.
std::uint64_t gather_flags(const unsigned char* flags) {
  std::uint64_t word = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // The bytes lie in memory in the order of the word's bytes: one load.
  std::memcpy(&word, flags, sizeof word);
#else
  for (int j = 0; j < 8; ++j) word |= std::uint64_t{flags[j]} << (8 * j);
#endif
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

// The block a byte at a time into flags of a byte each, then the flags into
// bits, eight at once: loops of plain steps, which compilers turn into
// vector instructions where the target has them.
BlockBytes find_bytes_portable(const char* p) {
  const unsigned char* block = reinterpret_cast<const unsigned char*>(p);
  unsigned char line_end[kBlock], semicolon[kBlock], record_letter[kBlock],
      cell_letter[kBlock], letter_or_quote[kBlock], row_letter_or_zero[kBlock],
      digit[kBlock];
  for (std::ptrdiff_t j = 0; j < kBlock; ++j) {
    unsigned char c = block[j];
    auto flag = [](bool b) { return static_cast<unsigned char>(b); };
    line_end[j] = flag((c == '\r') | (c == '\n'));
    semicolon[j] = flag(c == ';');
    // B and C are the two bytes that give C with their lowest bit set, X
    // and Y the two that give Y.
    record_letter[j] = flag(((c | 1) == 'C') | (c == 'E'));
    cell_letter[j] = flag(c == 'C');
    letter_or_quote[j] = flag(((c | 1) == 'Y') | (c == 'K') | (c == '"'));
    row_letter_or_zero[j] = flag((c == 'Y') | (c == '0'));
    digit[j] = flag(static_cast<unsigned char>(c - '0') <= 9);
  }
  return {gather_block(line_end),
          gather_block(semicolon),
          gather_block(record_letter),
          gather_block(cell_letter),
          gather_block(letter_or_quote),
          gather_block(row_letter_or_zero),
          gather_block(digit)};
}

#if defined(SYLK_MARKS_SSE2)
// The bits of the bytes of a block that `group` finds, its four parts of
// 16 bytes at once.
template <typename Group>
std::uint64_t block_bits(const __m128i (&parts)[4], Group group) {
  std::uint64_t bits = 0;
  for (int part = 0; part < 4; ++part) {
    bits |= std::uint64_t{static_cast<unsigned>(
                _mm_movemask_epi8(group(parts[part])))}
            << (16 * part);
  }
  return bits;
}

BlockBytes find_bytes_sse2(const char* p) {
  __m128i parts[4];
  for (int part = 0; part < 4; ++part) {
    parts[part] =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
  }
  auto is = [](__m128i c, char wanted) {
    return _mm_cmpeq_epi8(c, _mm_set1_epi8(wanted));
  };
  // B and C are the two bytes that give C with their lowest bit set, X and
  // Y the two that give Y.
  auto low_set_is = [](__m128i c, char wanted) {
    return _mm_cmpeq_epi8(_mm_or_si128(c, _mm_set1_epi8(1)),
                          _mm_set1_epi8(wanted));
  };
  BlockBytes b;
  b.line_ends = block_bits(
      parts, [&](__m128i c) { return _mm_or_si128(is(c, '\r'), is(c, '\n')); });
  b.semicolons = block_bits(parts, [&](__m128i c) { return is(c, ';'); });
  b.record_letters = block_bits(parts, [&](__m128i c) {
    return _mm_or_si128(low_set_is(c, 'C'), is(c, 'E'));
  });
  b.cell_letters = block_bits(parts, [&](__m128i c) { return is(c, 'C'); });
  b.letters_and_quotes = block_bits(parts, [&](__m128i c) {
    return _mm_or_si128(_mm_or_si128(low_set_is(c, 'Y'), is(c, 'K')),
                        is(c, '"'));
  });
  b.row_letters_and_zeros = block_bits(
      parts, [&](__m128i c) { return _mm_or_si128(is(c, 'Y'), is(c, '0')); });
  b.digits = block_bits(parts, [](__m128i c) {
    // The digits, moved to the least bytes there are, are the ten least.
    return _mm_cmplt_epi8(
        _mm_add_epi8(c, _mm_set1_epi8(static_cast<char>(0x80 - '0'))),
        _mm_set1_epi8(static_cast<char>(0x80 + 10)));
  });
  return b;
}
#endif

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

// What a block passes on to the next, in the bits of its last bytes: see
// marks_of.
struct Carried {
  std::uint64_t line_end = 0;
  std::uint64_t semicolon = 0;
  std::uint64_t cell_line = 0;
  std::uint64_t no_stops = 0;
  std::uint64_t field = 0;
  std::uint64_t in_other_line = 0;
  std::uint64_t row = 0;
  std::uint64_t first_digit = 0;
  std::uint64_t second_digit = 0;
};

// The marks that are kept of a block.
struct BlockMarks {
  std::uint64_t stops;
  std::uint64_t starts;
  std::uint64_t fields;
  std::uint64_t unplain;
};

// The marks of a block from its bytes `b` and what the block before
// carried, `c`, which then holds what this block passes to the next.
BlockMarks marks_of(const BlockBytes& b, Carried& c) {
  std::uint64_t stops = b.line_ends | b.semicolons;
  // A line begins after a line end.
  std::uint64_t after_end = (b.line_ends << 1) | c.line_end;
  std::uint64_t line_starts = after_end & ~b.line_ends;
  std::uint64_t cell_lines = line_starts & b.cell_letters;
  std::uint64_t after_cell_line = (cell_lines << 1) | c.cell_line;
  std::uint64_t after_semicolon = (b.semicolons << 1) | c.semicolon;
  // The bytes of the lines that begin with no record letter, from their
  // first byte to their line end: added to the bytes that are no line ends,
  // each first byte carries through its line up to the line end. Such
  // lines are passed over whole, whatever they hold.
  std::uint64_t in_line = ~b.line_ends;
  std::uint64_t sum;
  std::uint64_t carried =
      __builtin_add_overflow(in_line, line_starts & ~b.record_letters, &sum);
  carried |= __builtin_add_overflow(sum, c.in_other_line, &sum);
  std::uint64_t other_lines = in_line & ~sum;
  std::uint64_t fields = after_semicolon & ~stops & ~other_lines;
  std::uint64_t rows = fields & b.row_letters_and_zeros;
  // A Y whose value does not begin with three digits, the first not 0, is
  // marked at the first byte that is not such a digit, which lies in its
  // record: the value ends at a byte that is no digit. (A field of the
  // letter 0 is marked whatever its value.)
  std::uint64_t first = (rows << 1) | c.row;
  std::uint64_t first_digit = first & b.digits & ~b.row_letters_and_zeros;
  std::uint64_t second = (first_digit << 1) | c.first_digit;
  std::uint64_t second_digit = second & b.digits;
  std::uint64_t third = (second_digit << 1) | c.second_digit;
  std::uint64_t short_rows =
      (first & ~first_digit) | (second & ~second_digit) | (third & ~b.digits);
  // In a cell record: a field of another letter, a value that begins with
  // a quote (a text) or with a field letter, a ";;", a value longer than a
  // cell, a Y of a short value; a "C" that no ";" follows; and the B and E
  // records.
  std::uint64_t in_values = (((fields << 1) | c.field) & b.letters_and_quotes) |
                            (after_semicolon & b.semicolons) |
                            long_values(~stops, c.no_stops) | short_rows;
  std::uint64_t unplain = (in_values & ~other_lines) |
                          (fields & ~b.letters_and_quotes) |
                          (after_cell_line & ~b.semicolons) |
                          (line_starts & b.record_letters & ~b.cell_letters);
  c.line_end = b.line_ends >> 63;
  c.semicolon = b.semicolons >> 63;
  c.cell_line = cell_lines >> 63;
  c.no_stops = ~stops;
  c.field = fields >> 63;
  c.in_other_line = carried;
  c.row = rows >> 63;
  c.first_digit = first_digit >> 63;
  c.second_digit = second_digit >> 63;
  return {stops, after_end & b.record_letters, fields, unplain};
}

// The bytes of the `n` bytes (fewer than a block) from `p` on, found as
// those of a whole block whose bytes from the n-th on are 0, a byte of no
// group.
template <InputMarks::FindBytes kFind>
BlockBytes find_bytes_of_part(const char* p, std::ptrdiff_t n) {
  char block[kBlock] = {};
  std::copy(p, p + n, block);
  return kFind(block);
}

#if defined(SYLK_MARKS_SSE2)
constexpr bool kSse2Built = true;
#else
constexpr bool kSse2Built = false;
#endif

}  // namespace

std::vector<Marking> usable_markings() {
  std::vector<Marking> usable = {Marking::kPortable};
  if (kSse2Built) usable.push_back(Marking::kSse2);
  return usable;
}

InputMarks::InputMarks(const char* begin, const char* end)
    : InputMarks(begin, end, usable_markings().back()) {}

InputMarks::InputMarks(const char* begin, const char* end, Marking marking)
    : mark_run_(run_marker(marking)), begin_(begin), end_(end) {}

InputMarks::MarkRun InputMarks::run_marker(Marking marking) {
#if defined(SYLK_MARKS_SSE2)
  if (marking == Marking::kSse2)
    return &InputMarks::mark_run_with<find_bytes_sse2>;
#endif
  (void)marking;
  return &InputMarks::mark_run_with<find_bytes_portable>;
}

template <InputMarks::FindBytes kFind>
void InputMarks::mark_run_with(const char* p) {
  run_ = begin_ + (p - begin_) / kBlock * kBlock;
  // Before the text there is nothing: the first line of the text is the
  // header, which is never searched for, and a run of no stops begins with
  // the text. Every block before the run is whole; what it carries in is
  // found from its bytes alone, as if nothing came into it. That can change
  // the marks of the line the run begins in, and of no other: the reading
  // begins a run of plain records only at the start of a line, which lies
  // after that line, or is the first byte of the run, where a line end
  // before it carries in whole.
  Carried carried;
  if (run_ > begin_) marks_of(kFind(run_ - kBlock), carried);
  const std::ptrdiff_t left = end_ - run_;
  for (std::ptrdiff_t i = 0; i <= kRun; ++i) {
    std::ptrdiff_t n = std::clamp(left - i * kBlock, std::ptrdiff_t{0}, kBlock);
    BlockMarks m = marks_of(
        n == kBlock
            ? kFind(run_ + i * kBlock)
            : find_bytes_of_part<kFind>(n > 0 ? run_ + i * kBlock : end_, n),
        carried);
    stops_[i] = m.stops;
    starts_[i] = m.starts;
    fields_[i] = m.fields;
    unplain_marks_[i] = m.unplain;
  }
}

}  // namespace sylk
