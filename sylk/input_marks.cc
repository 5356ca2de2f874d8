#include "sylk/input_marks.h"

#include <algorithm>

#include "asc/line_end.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SYLK_MARKS_AVX2 1
#endif

namespace sylk {
namespace {

constexpr std::ptrdiff_t kBlock = InputMarks::kBlock;

// Where the marks of whole blocks go: entry i for the block i, bit j for
// its byte j.
struct BlockMarks {
  std::uint64_t* ends;     // CR and LF
  std::uint64_t* stops;    // ";", CR and LF
  std::uint64_t* letters;  // B, C and E
};

// Marks `blocks` whole blocks from `p` on.
using MarkBlocks = void (*)(const char* p, std::ptrdiff_t blocks,
                            BlockMarks out);

// Marks the `n` bytes (at most a block) from `p` on as the block `i`; the
// bytes of the block from the n-th on are no marks.
void mark_bytes(const char* p, std::ptrdiff_t n, std::ptrdiff_t i,
                BlockMarks out) {
  std::uint64_t ends = 0;
  std::uint64_t stops = 0;
  std::uint64_t letters = 0;
  for (std::ptrdiff_t j = 0; j < n; ++j) {
    std::uint64_t bit = std::uint64_t{1} << j;
    if (asc::is_line_end_byte(p[j])) ends |= bit;
    if (asc::is_line_end_byte(p[j]) || p[j] == ';') stops |= bit;
    if (p[j] == 'B' || p[j] == 'C' || p[j] == 'E') letters |= bit;
  }
  out.ends[i] = ends;
  out.stops[i] = stops;
  out.letters[i] = letters;
}

#if !defined(__SSE2__)
void mark_blocks_bytewise(const char* p, std::ptrdiff_t blocks,
                          BlockMarks out) {
  for (std::ptrdiff_t i = 0; i < blocks; ++i) {
    mark_bytes(p + i * kBlock, kBlock, i, out);
  }
}
#else
// 16 bytes at a time.
void mark_blocks_sse2(const char* p, std::ptrdiff_t blocks, BlockMarks out) {
  for (std::ptrdiff_t i = 0; i < blocks; ++i) {
    std::uint64_t ends = 0;
    std::uint64_t stops = 0;
    std::uint64_t letters = 0;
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
      ends |= bits(line_ends);
      stops |= bits(value_ends);
      letters |= bits(found);
    }
    out.ends[i] = ends;
    out.stops[i] = stops;
    out.letters[i] = letters;
  }
}
#endif

#if defined(SYLK_MARKS_AVX2)
// 32 bytes at a time, on processors that can.
__attribute__((target("avx2"))) void mark_blocks_avx2(const char* p,
                                                      std::ptrdiff_t blocks,
                                                      BlockMarks out) {
  for (std::ptrdiff_t i = 0; i < blocks; ++i) {
    std::uint64_t ends = 0;
    std::uint64_t stops = 0;
    std::uint64_t letters = 0;
    for (int part = 0; part < 2; ++part) {
      __m256i bytes = _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(p + i * kBlock + 32 * part));
      __m256i line_ends =
          _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r')),
                          _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n')));
      __m256i value_ends = _mm256_or_si256(
          line_ends, _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(';')));
      __m256i found = _mm256_or_si256(
          _mm256_cmpeq_epi8(_mm256_or_si256(bytes, _mm256_set1_epi8(1)),
                            _mm256_set1_epi8('C')),
          _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('E')));
      // No lambda here: it would not take this function's target.
      unsigned shift = 32 * part;
      ends |=
          std::uint64_t{static_cast<unsigned>(_mm256_movemask_epi8(line_ends))}
          << shift;
      stops |=
          std::uint64_t{static_cast<unsigned>(_mm256_movemask_epi8(value_ends))}
          << shift;
      letters |=
          std::uint64_t{static_cast<unsigned>(_mm256_movemask_epi8(found))}
          << shift;
    }
    out.ends[i] = ends;
    out.stops[i] = stops;
    out.letters[i] = letters;
  }
}
#endif

// The quickest way of marking whole blocks that this processor has.
MarkBlocks quickest_mark_blocks() {
#if defined(SYLK_MARKS_AVX2)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return mark_blocks_avx2;
#endif
#if defined(__SSE2__)
  return mark_blocks_sse2;
#else
  return mark_blocks_bytewise;
#endif
}

}  // namespace

void InputMarks::mark_run(const char* p) {
  static const MarkBlocks mark_blocks = quickest_mark_blocks();
  run_ = begin_ + (p - begin_) / kBlock * kBlock;
  std::uint64_t ends[kRun + 1];
  std::uint64_t letters[kRun + 1];
  BlockMarks out = {ends, stops_, letters};
  std::ptrdiff_t left = end_ - run_;
  std::ptrdiff_t whole = std::min(kRun + 1, left / kBlock);
  mark_blocks(run_, whole, out);
  for (std::ptrdiff_t i = whole; i <= kRun; ++i) {
    std::ptrdiff_t n = std::clamp(left - i * kBlock, std::ptrdiff_t{0}, kBlock);
    mark_bytes(n > 0 ? run_ + i * kBlock : end_, n, i, out);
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
