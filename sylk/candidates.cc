#include "sylk/candidates.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace sylk {
namespace {

constexpr std::size_t kBlock = 16;
// A block's patterns look at the byte before it and at four bytes after it.
constexpr std::size_t kBefore = 1;
constexpr std::size_t kAfter = 4;

// Sixteen bytes, each a byte of the text or, as the result of a test, 0xFF
// where the test holds and 0 where it does not. Written out byte by byte,
// which compilers turn into vector code where they can.
struct PortableBytes {
  std::uint8_t b[kBlock];

  static PortableBytes load(const char* p) {
    PortableBytes v;
    std::memcpy(v.b, p, kBlock);
    return v;
  }
  template <class Test>
  PortableBytes each(Test test) const {
    PortableBytes v;
    for (std::size_t i = 0; i < kBlock; ++i) v.b[i] = test(b[i]) ? 0xFF : 0;
    return v;
  }
  PortableBytes is(char c) const {
    return each(
        [c](std::uint8_t x) { return x == static_cast<std::uint8_t>(c); });
  }
  PortableBytes within(char low, char high) const {
    return each([low, high](std::uint8_t x) {
      return x >= static_cast<std::uint8_t>(low) &&
             x <= static_cast<std::uint8_t>(high);
    });
  }
  friend PortableBytes operator|(PortableBytes x, const PortableBytes& y) {
    for (std::size_t i = 0; i < kBlock; ++i) x.b[i] |= y.b[i];
    return x;
  }
  friend PortableBytes operator&(PortableBytes x, const PortableBytes& y) {
    for (std::size_t i = 0; i < kBlock; ++i) x.b[i] &= y.b[i];
    return x;
  }
  // The bytes of `x` where this test does not hold.
  PortableBytes but_not(PortableBytes x) const {
    for (std::size_t i = 0; i < kBlock; ++i) x.b[i] &= ~b[i];
    return x;
  }
  // Bit i for byte i.
  unsigned bits() const {
    unsigned out = 0;
    for (std::size_t i = 0; i < kBlock; ++i) out |= (b[i] & 1u) << i;
    return out;
  }
};

#if defined(__SSE2__)
struct Sse2Bytes {
  __m128i v;

  static Sse2Bytes load(const char* p) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
  }
  Sse2Bytes is(char c) const { return {_mm_cmpeq_epi8(v, _mm_set1_epi8(c))}; }
  Sse2Bytes within(char low, char high) const {
    // Below `low` wraps round to a large value, which the saturated
    // subtraction does not take to 0.
    __m128i above = _mm_sub_epi8(v, _mm_set1_epi8(low));
    __m128i over = _mm_subs_epu8(above, _mm_set1_epi8(high - low));
    return {_mm_cmpeq_epi8(over, _mm_setzero_si128())};
  }
  friend Sse2Bytes operator|(Sse2Bytes x, Sse2Bytes y) {
    return {_mm_or_si128(x.v, y.v)};
  }
  friend Sse2Bytes operator&(Sse2Bytes x, Sse2Bytes y) {
    return {_mm_and_si128(x.v, y.v)};
  }
  Sse2Bytes but_not(Sse2Bytes x) const { return {_mm_andnot_si128(v, x.v)}; }
  unsigned bits() const { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
};
#endif

#if defined(__wasm_simd128__)
// WebAssembly's 128-bit vectors, which the page is built for: compilers do
// not turn the portable form into them.
struct Simd128Bytes {
  v128_t v;

  static Simd128Bytes load(const char* p) { return {wasm_v128_load(p)}; }
  Simd128Bytes is(char c) const {
    return {wasm_i8x16_eq(v, wasm_i8x16_splat(c))};
  }
  Simd128Bytes within(char low, char high) const {
    // Below `low` wraps round to a large value, above high - low.
    v128_t above = wasm_i8x16_sub(v, wasm_i8x16_splat(low));
    return {
        wasm_u8x16_le(above, wasm_i8x16_splat(static_cast<char>(high - low)))};
  }
  friend Simd128Bytes operator|(Simd128Bytes x, Simd128Bytes y) {
    return {wasm_v128_or(x.v, y.v)};
  }
  friend Simd128Bytes operator&(Simd128Bytes x, Simd128Bytes y) {
    return {wasm_v128_and(x.v, y.v)};
  }
  Simd128Bytes but_not(Simd128Bytes x) const {
    return {wasm_v128_andnot(x.v, v)};
  }
  unsigned bits() const { return static_cast<unsigned>(wasm_i8x16_bitmask(v)); }
};
#endif

// The candidates of the block at `at`, bit i for at[i]; at[-1] to
// at[kBlock + kAfter - 1] are bytes that may be read. The eight-byte groups
// lie at multiples of eight from `at`.
template <class Bytes, Outside outside>
[[gnu::always_inline]] inline unsigned block_candidates(const char* at) {
  Bytes c = Bytes::load(at);
  Bytes before = Bytes::load(at - 1);
  Bytes next = Bytes::load(at + 1);
  Bytes first = Bytes::load(at + 2);  // the bytes after ";" and a letter
  Bytes second = Bytes::load(at + 3);
  Bytes line_start = before.is('\r') | before.is('\n');
  Bytes line_end_next = next.is('\r') | next.is('\n');
  Bytes semicolon = c.is(';');
  Bytes three_digits = first.within('1', '9') & second.within('0', '9') &
                       Bytes::load(at + 4).within('0', '9');
  Bytes found = c.is('"') | (semicolon & next.is(';')) |
                (line_start & (c.is('B') | c.is('E'))) |
                (next.is(';') | line_end_next).but_not(line_start & c.is('C'));
  if (outside == Outside::kRow) {
    found = found | three_digits.but_not(semicolon & next.is('Y'));
  } else {
    // A number of these digits names a column beyond 51.
    Bytes over = three_digits | (first.is('5') & second.within('2', '9')) |
                 (first.within('6', '9') & second.within('0', '9'));
    found = found | (semicolon & next.is('Y')) |
            over.but_not(semicolon & next.is('X'));
  }
  unsigned stops = (semicolon | c.is('\r') | c.is('\n')).bits();
  unsigned bits = found.bits();
  if ((stops & 0x00FFu) == 0) bits |= 0x0001u;
  if ((stops & 0xFF00u) == 0) bits |= 0x0100u;
  return bits;
}

template <class Bytes, Outside outside>
std::size_t find(std::string_view text, std::size_t from) {
  const std::size_t n = text.size();
  if (from >= n) return n;
  // Blocks lie at multiples of 16 from the start of the text, so that the
  // eight-byte groups do too, wherever the search begins.
  std::size_t block = from & ~(kBlock - 1);
  unsigned skip = static_cast<unsigned>(from - block);
  for (; block < n; block += kBlock, skip = 0) {
    unsigned bits;
    if (block >= kBefore && block + kBlock + kAfter <= n) {
      bits = block_candidates<Bytes, outside>(text.data() + block);
    } else {
      // A block at either end of the text is found on a copy, with line
      // ends standing for the bytes beyond the text: a line end makes no
      // pattern nor completes one.
      char copy[kBefore + kBlock + kAfter];
      for (std::size_t i = 0; i < sizeof copy; ++i) {
        std::size_t at = block + i;  // the text's byte at at - kBefore
        copy[i] = at >= kBefore && at - kBefore < n ? text[at - kBefore] : '\n';
      }
      bits = block_candidates<Bytes, outside>(copy + kBefore);
    }
    bits &= ~((1u << skip) - 1);
    if (bits != 0) {
      std::size_t found = block + static_cast<unsigned>(__builtin_ctz(bits));
      return found < n ? found : n;
    }
  }
  return n;
}

template <class Bytes>
std::size_t find(std::string_view text, std::size_t from, Outside outside) {
  return outside == Outside::kRow ? find<Bytes, Outside::kRow>(text, from)
                                  : find<Bytes, Outside::kColumn>(text, from);
}

}  // namespace

// The quickest way this build has.
constexpr Finding kQuickest =
#if defined(__SSE2__)
    Finding::kSse2;
#elif defined(__wasm_simd128__)
    Finding::kSimd128;
#else
    Finding::kPortable;
#endif

std::vector<Finding> usable_findings() {
  if (kQuickest == Finding::kPortable) return {Finding::kPortable};
  return {Finding::kPortable, kQuickest};
}

std::size_t next_candidate(std::string_view text, std::size_t from,
                           Outside outside, Finding finding) {
#if defined(__SSE2__)
  if (finding == Finding::kSse2) return find<Sse2Bytes>(text, from, outside);
#elif defined(__wasm_simd128__)
  if (finding == Finding::kSimd128) {
    return find<Simd128Bytes>(text, from, outside);
  }
#endif
  (void)finding;
  return find<PortableBytes>(text, from, outside);
}

std::size_t next_candidate(std::string_view text, std::size_t from,
                           Outside outside) {
  return next_candidate(text, from, outside, kQuickest);
}

}  // namespace sylk
