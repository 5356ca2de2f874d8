// The places in a SYLK text that its quick reading looks for: the bytes
// that end lines and plain values (CR, LF and ";"), the lines that begin
// with the record letters B, C and E, the letters of the fields, and the
// places where a run of plain cell records ends.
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
  static constexpr std::ptrdiff_t kBlock = 64;      // bytes, one bit each
  static constexpr std::ptrdiff_t kRun = 256;       // blocks marked at once
  static constexpr std::ptrdiff_t kLongValue = 22;  // bytes: not plain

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

  // The same for the places where cell records cease to be plain (see
  // next_unplain).
  std::uint64_t unplain_near(const char* p) const {
    return near_window(unplain_marks_, p - run_);
  }

  // What the marks held reach for a run of plain cell records: the first
  // byte of the last block held, or the end of the text.
  const char* held_end() const {
    return end_ - run_ < kRun * kBlock ? end_ : run_ + kRun * kBlock;
  }

  // The first byte in [p, limit) of the run held where cell records cease
  // to be plain, or `limit`. Plain cell records are lines that begin with
  // "C;" and hold fields of the letters X, Y and K alone (or of a quote,
  // read and dropped like a field of any letter), with values of a
  // cell's length at most (shorter than kLongValue) that hold no quote and
  // no ";;", and whose Y values begin with three digits, the first not 0.
  const char* next_unplain(const char* p, const char* limit) {
    // The place found from an earlier place of the run held serves every
    // place up to it.
    if (unplain_.run != run_ || unplain_.limit != limit || p < unplain_.from ||
        p > unplain_.at) {
      std::ptrdiff_t at = first_mark(unplain_marks_, p - run_, limit - run_);
      unplain_ = {run_, p, at < 0 ? limit : run_ + at, limit};
    }
    return unplain_.at;
  }

  // The start of the last line in (from, at] that begins with B, C or E, or
  // `from` when there is none; both lie in the run held or at held_end().
  const char* last_record_line(const char* from, const char* at) const {
    std::ptrdiff_t found = last_mark(starts_, from - run_ + 1, at - run_);
    return found < 0 ? from : run_ + found;
  }

  // The letter of the last field in [from, to) of the run held (a byte
  // after a ";" that is no stop), or nullptr.
  const char* last_field(const char* from, const char* to) const {
    std::ptrdiff_t found = last_mark(fields_, from - run_, to - run_ - 1);
    return found < 0 ? nullptr : run_ + found;
  }

  // Gives `take` the letter of each field in [from, to) of the run held,
  // in their order.
  template <typename Take>
  void each_field(const char* from, const char* to, Take take) const {
    std::ptrdiff_t lo = from - run_;
    std::ptrdiff_t hi = to - run_;
    for (std::ptrdiff_t block = lo / kBlock; block * kBlock < hi; ++block) {
      std::uint64_t bits = fields_[block];
      if (block == lo / kBlock) bits &= ~std::uint64_t{0} << (lo % kBlock);
      std::ptrdiff_t left = hi - block * kBlock;
      if (left < kBlock) bits &= (std::uint64_t{1} << left) - 1;
      for (; bits != 0; bits &= bits - 1) {
        take(run_ + block * kBlock + __builtin_ctzll(bits));
      }
    }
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

  // The offset of the first mark of `marks` in [lo, hi), or -1.
  static std::ptrdiff_t first_mark(const std::uint64_t* marks,
                                   std::ptrdiff_t lo, std::ptrdiff_t hi) {
    for (std::ptrdiff_t block = lo / kBlock; block * kBlock < hi; ++block) {
      std::uint64_t bits = marks[block];
      if (block == lo / kBlock) bits &= ~std::uint64_t{0} << (lo % kBlock);
      if (bits != 0) {
        std::ptrdiff_t at = block * kBlock + __builtin_ctzll(bits);
        return at < hi ? at : -1;
      }
    }
    return -1;
  }

  // The offset of the last mark of `marks` in [lo, hi], or -1.
  static std::ptrdiff_t last_mark(const std::uint64_t* marks, std::ptrdiff_t lo,
                                  std::ptrdiff_t hi) {
    if (hi < lo) return -1;
    for (std::ptrdiff_t block = hi / kBlock; block >= lo / kBlock; --block) {
      std::uint64_t bits = marks[block];
      if (block == hi / kBlock) bits &= ~std::uint64_t{0} >> (63 - hi % kBlock);
      if (block == lo / kBlock) bits &= ~std::uint64_t{0} << (lo % kBlock);
      if (bits != 0) return block * kBlock + 63 - __builtin_clzll(bits);
    }
    return -1;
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

  // Marks the run that begins with the block that `p` lies in.
  void mark_run(const char* p) { (this->*mark_run_)(p); }

 public:
  // The bytes of a block of each group that the marks are made of, bit j
  // for its byte j.
  struct BlockBytes {
    std::uint64_t line_ends;  // CR and LF
    std::uint64_t semicolons;
    std::uint64_t record_letters;         // B, C and E
    std::uint64_t cell_letters;           // C
    std::uint64_t letters_and_quotes;     // K, X, Y and the quote
    std::uint64_t row_letters_and_zeros;  // Y and 0
    std::uint64_t digits;                 // 0 to 9
  };
  using FindBytes = BlockBytes (*)(const char* block);

 private:
  using MarkRun = void (InputMarks::*)(const char* p);
  static MarkRun run_marker(Marking marking);
  template <FindBytes kFind>
  void mark_run_with(const char* p);

  const MarkRun mark_run_;
  const char* const begin_;
  const char* const end_;
  const char* run_ = nullptr;            // the first byte of the run held
  std::uint64_t stops_[kRun + 1] = {};   // ";", CR and LF
  std::uint64_t starts_[kRun + 1] = {};  // B, C or E after a line end
  std::uint64_t unplain_marks_[kRun + 1] = {};  // see next_unplain
  // The last place next_unplain found: in the run from `run`, searched for
  // from `from` up to `limit`.
  struct FoundUnplain {
    const char* run;
    const char* from;
    const char* at;
    const char* limit;
  } unplain_ = {};
  std::uint64_t fields_[kRun + 1] = {};  // a byte after a ";", no stop
};

}  // namespace sylk

#endif  // SYLK_INPUT_MARKS_H_
