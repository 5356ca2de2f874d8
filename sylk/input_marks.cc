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

// Marks the `n` bytes (at most a block) from `p` on as the block `i`; the
// bytes of the block from the n-th on are no marks.
void mark_bytes(const char* p, std::ptrdiff_t n, std::ptrdiff_t i,
                std::uint64_t* ends, std::uint64_t* stops,
                std::uint64_t* letters) {
  ends[i] = stops[i] = letters[i] = 0;
  for (std::ptrdiff_t j = 0; j < n; ++j) {
    std::uint64_t bit = std::uint64_t{1} << j;
    if (asc::is_line_end_byte(p[j])) ends[i] |= bit;
    if (asc::is_line_end_byte(p[j]) || p[j] == ';') stops[i] |= bit;
    if (p[j] == 'B' || p[j] == 'C' || p[j] == 'E') letters[i] |= bit;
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

// Each block a byte at a time into flags of a byte each, then the flags
// into bits, eight at once: loops of plain steps, which compilers turn into
// vector instructions where the target has them.
void mark_blocks_portable(const char* p, std::ptrdiff_t blocks,
                          std::uint64_t* ends, std::uint64_t* stops,
                          std::uint64_t* letters) {
  for (std::ptrdiff_t i = 0; i < blocks; ++i) {
    const unsigned char* block =
        reinterpret_cast<const unsigned char*>(p + i * kBlock);
    unsigned char line_end[kBlock];
    unsigned char stop[kBlock];
    unsigned char letter[kBlock];
    for (std::ptrdiff_t j = 0; j < kBlock; ++j) {
      unsigned char c = block[j];
      line_end[j] = static_cast<unsigned char>((c == '\r') | (c == '\n'));
      stop[j] = static_cast<unsigned char>(line_end[j] | (c == ';'));
      // B and C are the two bytes that give C with their lowest bit set.
      letter[j] = static_cast<unsigned char>(((c | 1) == 'C') | (c == 'E'));
    }
    ends[i] = stops[i] = letters[i] = 0;
    for (int k = 0; k < kBlock / 8; ++k) {
      ends[i] |= gather_flags(line_end + 8 * k) << (8 * k);
      stops[i] |= gather_flags(stop + 8 * k) << (8 * k);
      letters[i] |= gather_flags(letter + 8 * k) << (8 * k);
    }
  }
}

#if defined(SYLK_MARKS_SSE2)
void mark_blocks_sse2(const char* p, std::ptrdiff_t blocks, std::uint64_t* ends,
                      std::uint64_t* stops, std::uint64_t* letters) {
  for (std::ptrdiff_t i = 0; i < blocks; ++i) {
    // The bits of the block are gathered here and stored once: the arrays
    // might overlap, for all the compiler knows.
    std::uint64_t block_ends = 0;
    std::uint64_t block_stops = 0;
    std::uint64_t block_letters = 0;
    for (int part = 0; part < 4; ++part) {
      __m128i bytes = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(p + i * kBlock + 16 * part));
      __m128i line_ends =
          _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                       _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
      __m128i value_ends =
          _mm_or_si128(line_ends, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(';')));
      // B and C are the two bytes that give C with their lowest bit set.
      __m128i found =
          _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(1)),
                                      _mm_set1_epi8('C')),
                       _mm_cmpeq_epi8(bytes, _mm_set1_epi8('E')));
      auto bits = [part](__m128i marks) {
        return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(marks))}
               << (16 * part);
      };
      block_ends |= bits(line_ends);
      block_stops |= bits(value_ends);
      block_letters |= bits(found);
    }
    ends[i] = block_ends;
    stops[i] = block_stops;
    letters[i] = block_letters;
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
  std::uint64_t ends[kRun + 1];
  std::uint64_t letters[kRun + 1];
  std::ptrdiff_t left = end_ - run_;
  std::ptrdiff_t whole = std::min(kRun + 1, left / kBlock);
  mark_blocks_(run_, whole, ends, stops_, letters);
  for (std::ptrdiff_t i = whole; i <= kRun; ++i) {
    std::ptrdiff_t n = std::clamp(left - i * kBlock, std::ptrdiff_t{0}, kBlock);
    mark_bytes(n > 0 ? run_ + i * kBlock : end_, n, i, ends, stops_, letters);
  }
  // A line begins after a line end; the first line of the text is the
  // header, which is never searched for.
  std::uint64_t after_end =
      run_ > begin_ && asc::is_line_end_byte(run_[-1]) ? 1 : 0;
  for (std::ptrdiff_t i = 0; i <= kRun; ++i) {
    starts_[i] = ((ends[i] << 1) | after_end) & letters[i];
    after_end = ends[i] >> (kBlock - 1);
  }
}

}  // namespace sylk
