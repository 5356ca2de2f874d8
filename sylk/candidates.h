// The candidates of a SYLK text: the places where the records that follow
// may no longer be passed over line by line while no value can be stored.
// While the row lies outside the table, a candidate is any of these byte
// patterns:
//   - a double quote;
//   - ";;";
//   - ";Y" not followed by three digits, the first not 0;
//   - B or E after a CR or LF;
//   - C after a CR or LF, followed by neither ";" nor a CR or LF;
//   - eight bytes at a multiple of eight from the start of the text that
//     hold no ";", CR or LF (the first of them is the candidate).
// While the row lies within the table and the column beyond its last, the
// same patterns are candidates, and besides them every ";Y" and every ";X"
// but one followed by "5" and a digit 2 to 9, by a digit 6 to 9 and a
// digit, or by three digits, the first not 0.
// The finder knows nothing more of records; the reader decides what each
// candidate is.
#ifndef SYLK_CANDIDATES_H_
#define SYLK_CANDIDATES_H_

#include <cstddef>
#include <string_view>
#include <vector>

namespace sylk {

// The ways of finding candidates: the portable one, and 16 bytes at a time
// with SSE2, which every x86-64 processor has, or with WebAssembly's 128-bit
// vectors. Each finds the same places.
enum class Finding { kPortable, kSse2, kSimd128 };

// What lies outside the table while the records are passed over: the row,
// or the column of a row within it.
enum class Outside { kRow, kColumn };

// The ways that this build has, plainest first; the last is the quickest.
std::vector<Finding> usable_findings();

// The first candidate at or after `from` in `text` while `outside` lies
// outside the table, or text.size() when there is none. `from` is 1 or
// more: the byte before it is looked at. Only the bytes of `text` are
// looked at.
std::size_t next_candidate(std::string_view text, std::size_t from,
                           Outside outside);
std::size_t next_candidate(std::string_view text, std::size_t from,
                           Outside outside, Finding finding);

}  // namespace sylk

#endif  // SYLK_CANDIDATES_H_
