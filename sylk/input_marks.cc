#include "sylk/input_marks.h"

#include <algorithm>

#include "asc/line_end.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define SYLK_MARKS_SSE2 1
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define SYLK_MARKS_AVX2 1  // and AVX-512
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

void mark_blocks_bytewise(const char* p, std::ptrdiff_t blocks,
                          std::uint64_t* ends, std::uint64_t* stops,
                          std::uint64_t* letters) {
  for (std::ptrdiff_t i = 0; i < blocks; ++i) {
    mark_bytes(p + i * kBlock, kBlock, i, ends, stops, letters);
  }
}

#if defined(SYLK_MARKS_SSE2)
void mark_blocks_sse2(const char* p, std::ptrdiff_t blocks, std::uint64_t* ends,
                      std::uint64_t* stops, std::uint64_t* letters) {
  for (std::ptrdiff_t i = 0; i < blocks; ++i) {
    ends[i] = stops[i] = letters[i] = 0;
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
      ends[i] |= bits(line_ends);
      stops[i] |= bits(value_ends);
      letters[i] |= bits(found);
    }
  }
}
#endif

#if defined(SYLK_MARKS_AVX2)
// As mark_blocks_sse2, 32 bytes at a time. A lambda here would not take
// the function's target, so the bits are shifted in place.
__attribute__((target("avx2"))) void mark_blocks_avx2(const char* p,
                                                      std::ptrdiff_t blocks,
                                                      std::uint64_t* ends,
                                                      std::uint64_t* stops,
                                                      std::uint64_t* letters) {
  for (std::ptrdiff_t i = 0; i < blocks; ++i) {
    ends[i] = stops[i] = letters[i] = 0;
    for (unsigned part = 0; part < 2; ++part) {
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
      unsigned shift = 32 * part;
      ends[i] |=
          std::uint64_t{static_cast<unsigned>(_mm256_movemask_epi8(line_ends))}
          << shift;
      stops[i] |=
          std::uint64_t{static_cast<unsigned>(_mm256_movemask_epi8(value_ends))}
          << shift;
      letters[i] |=
          std::uint64_t{static_cast<unsigned>(_mm256_movemask_epi8(found))}
          << shift;
    }
  }
}
#endif

#if defined(SYLK_MARKS_AVX2)
// A whole block at a time, each comparison giving its bits at once, on
// processors that can.
__attribute__((target("avx512bw"))) void mark_blocks_avx512(
    const char* p, std::ptrdiff_t blocks, std::uint64_t* ends,
    std::uint64_t* stops, std::uint64_t* letters) {
  for (std::ptrdiff_t i = 0; i < blocks; ++i) {
    __m512i bytes = _mm512_loadu_si512(p + i * kBlock);
    std::uint64_t line_ends =
        _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\r')) |
        _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n'));
    ends[i] = line_ends;
    stops[i] = line_ends | _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(';'));
    letters[i] =
        _mm512_cmpeq_epi8_mask(_mm512_or_si512(bytes, _mm512_set1_epi8(1)),
                               _mm512_set1_epi8('C')) |
        _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('E'));
  }
}
#endif

// Which of the wide registers the processor has and the system saves for
// each program.
struct WideRegisters {
  bool avx2 = false;
  bool avx512 = false;
};

WideRegisters ask_for_wide_registers() {
  WideRegisters wide;
#if defined(SYLK_MARKS_AVX2)
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || (c & bit_OSXSAVE) == 0 ||
      (c & bit_AVX) == 0) {
    return wide;
  }
  // The registers the system saves: bits 1 and 2 for those of SSE and AVX,
  // 5 to 7 for those of AVX-512.
  unsigned saved;
  unsigned saved_high;
  __asm__("xgetbv" : "=a"(saved), "=d"(saved_high) : "c"(0));
  if ((saved & 0x6) != 0x6 || !__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    return wide;
  }
  wide.avx2 = (b & bit_AVX2) != 0;
  wide.avx512 = (saved & 0xE0) == 0xE0 && (b & bit_AVX512F) != 0 &&
                (b & bit_AVX512BW) != 0;
#endif
  return wide;
}

// Asked once, and only when a text is large enough to gain by it.
const WideRegisters& wide_registers() {
  static const WideRegisters wide = ask_for_wide_registers();
  return wide;
}

#if defined(SYLK_MARKS_SSE2)
constexpr bool kSse2Built = true;
#else
constexpr bool kSse2Built = false;
#endif

bool can_use(Marking marking) {
  switch (marking) {
    case Marking::kBytes:
      return true;
    case Marking::kSse2:
      return kSse2Built;
    case Marking::kAvx2:
      return wide_registers().avx2;
    case Marking::kAvx512:
      return wide_registers().avx512;
  }
  return false;
}

// The function that marks blocks the way `marking` says.
InputMarks::MarkBlocks blocks_marker(Marking marking) {
  switch (marking) {
#if defined(SYLK_MARKS_AVX2)
    case Marking::kAvx2:
      return mark_blocks_avx2;
    case Marking::kAvx512:
      return mark_blocks_avx512;
#endif
#if defined(SYLK_MARKS_SSE2)
    case Marking::kSse2:
      return mark_blocks_sse2;
#endif
    default:
      return mark_blocks_bytewise;
  }
}

// The quickest way for a text of `size` bytes. Below a mebibyte the
// processor is not asked for its wide registers: asking costs more than
// they would save there, most of all in a virtual machine, where each
// question stops the program for the machine's host to answer.
Marking quickest_marking(std::ptrdiff_t size) {
  constexpr std::ptrdiff_t kWideFrom = std::ptrdiff_t{1} << 20;
  if (size < kWideFrom) {
    return can_use(Marking::kSse2) ? Marking::kSse2 : Marking::kBytes;
  }
  return usable_markings().back();
}

}  // namespace

std::vector<Marking> usable_markings() {
  std::vector<Marking> usable;
  for (Marking marking :
       {Marking::kBytes, Marking::kSse2, Marking::kAvx2, Marking::kAvx512}) {
    if (can_use(marking)) usable.push_back(marking);
  }
  return usable;
}

InputMarks::InputMarks(const char* begin, const char* end)
    : InputMarks(begin, end, quickest_marking(end - begin)) {}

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
