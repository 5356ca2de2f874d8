// The places in a SYLK text that its quick reading looks for: the bytes
// that end lines and plain values (CR, LF and ";") and the lines that begin
// with the record letters B, C and E.
#ifndef SYLK_INPUT_MARKS_H_
#define SYLK_INPUT_MARKS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sylk {

// The ways of marking blocks: the portable one, which compilers make
// vector code of where they can, and 16 bytes at a time with SSE2, which
// every x86-64 processor has. Each gives the same marks.
enum class Marking { kPortable, kSse2 };

// The ways that this build has, plainest first; the last is the quickest.
std::vector<Marking> usable_markings();

// The places are found for a run of blocks of 64 bytes at once, each byte
// once, by the quickest means the build has, and kept as one bit per
// byte. The blocks lie at multiples of 64 bytes from the start of the text;
// a search may begin anywhere in it, and a search outside the run marks the
// run that begins with the block it falls in. One InputMarks serves a whole
// conversion, so that the reading can leave it for a record read byte by
// byte and come back to the run it left.
class InputMarks {
 public:
  static constexpr std::ptrdiff_t kBlock = 64;  // bytes, one bit each
  static constexpr std::ptrdiff_t kRun = 256;   // blocks marked at once

  // `begin` and `end` bound the text. The blocks are marked the quickest
  // way the build has, or as `marking` says, which must be usable.
  InputMarks(const char* begin, const char* end);
  InputMarks(const char* begin, const char* end, Marking marking);

  // The first ";", CR or LF at or after `p`, or the end of the text.
  const char* next_stop(const char* p) { return next_mark(stops_, p); }

  // The start of the first line at or after `p` that begins with B, C or E
  // (such a letter after a line end), or the end of the text. The lines
  // before it are passed over, many at a time.
  const char* next_record_line(const char* p) { return next_mark(starts_, p); }

  // The places of ";", CR and LF in the 64 bytes from `p` on, bit i for
  // p[i]; none at or past the end of the text.
  std::uint64_t stops_from(const char* p) {
    if (p >= end_) return 0;
    return window(stops_, cover(p));
  }

  // The marks near a place, for reading many places one after another
  // within the run held without a search. `p` lies in the text.
  static constexpr std::ptrdiff_t kNear = kBlock - 7;

  // Marks the run that covers `p` unless it is the one held.
  void hold(const char* p) { cover(p); }

  // Whether `p` lies in the run held.
  bool holds(const char* p) const {
    return run_ != nullptr && static_cast<std::size_t>(p - run_) <
                                  static_cast<std::size_t>(kRun * kBlock);
  }

  // The places of ";", CR and LF in the kNear bytes from `p` on, or more of
  // them, bit i for p[i]; `p` lies in the run held.
  std::uint64_t stops_near(const char* p) const {
    return near_window(stops_, p - run_);
  }

  // The same for the lines that begin with B, C or E.
  std::uint64_t starts_near(const char* p) const {
    return near_window(starts_, p - run_);
  }

 private:
  // The offset of `p`, which lies in the text, from the start of the run;
  // marks the run that covers it first when the one held does not.
  std::ptrdiff_t cover(const char* p) {
    if (run_ != nullptr) {
      std::ptrdiff_t offset = p - run_;
      if (offset >= 0 && offset < kRun * kBlock) return offset;
    }
    mark_run(p);
    return p - run_;
  }

  // The 64 bits of `marks` from `offset` in the run on. The block after the
  // run is held too, so that a window always lies within what is held.
  static std::uint64_t window(const std::uint64_t* marks,
                              std::ptrdiff_t offset) {
    // The offset is never negative.
    std::size_t block = static_cast<std::size_t>(offset) / kBlock;
    unsigned shift = static_cast<unsigned>(offset) % kBlock;
    // The second shift is split in two so that a shift of 0 moves all out.
    return (marks[block] >> shift) | ((marks[block + 1] << 1) << (63 - shift));
  }

  // The bits of `marks` from `offset` in the run on, kNear of them or more.
  // Where the bytes of the marks lie in the order of their bits, they are
  // read as one word from the byte that holds the first.
  static std::uint64_t near_window(const std::uint64_t* marks,
                                   std::ptrdiff_t offset) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::uint64_t bits;
    std::memcpy(&bits,
                reinterpret_cast<const unsigned char*>(marks) +
                    static_cast<std::size_t>(offset) / 8,
                sizeof bits);
    return bits >> (static_cast<unsigned>(offset) % 8);
#else
    return window(marks, offset);
#endif
  }

  const char* next_mark(const std::uint64_t* marks, const char* p) {
    while (p < end_) {
      std::uint64_t ahead = window(marks, cover(p));
      if (ahead != 0) return p + __builtin_ctzll(ahead);
      if (end_ - p <= kBlock) break;
      p += kBlock;
    }
    return end_;
  }

  void mark_run(const char* p);

 public:
  // Marks `blocks` whole blocks from `p` on: entry i of each array for the
  // block i, bit j for its byte j.
  using MarkBlocks = void (*)(const char* p, std::ptrdiff_t blocks,
                              std::uint64_t* ends, std::uint64_t* stops,
                              std::uint64_t* letters);

 private:
  const MarkBlocks mark_blocks_;
  const char* const begin_;
  const char* const end_;
  const char* run_ = nullptr;            // the first byte of the run held
  std::uint64_t stops_[kRun + 1] = {};   // ";", CR and LF
  std::uint64_t starts_[kRun + 1] = {};  // B, C or E after a line end
};

}  // namespace sylk

#endif  // SYLK_INPUT_MARKS_H_
