// Numbers in SYLK values: what counts as one, and how one too long for a cell
// is rounded to fit.
//
// A number is [+-]?(digits[.[digits]]|.digits)([Ee][+-]?digits)?, with no
// blanks and nothing else.
#ifndef SYLK_NUMBER_H_
#define SYLK_NUMBER_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace sylk {

// True when `text` is a number.
bool is_number(std::string_view text);

// `number`, a number longer than `width` characters, rounded half up on its
// digits as written to as many significant digits as fit in `width`
// characters, sign, exponent letter and exponent kept; zeros that rounding
// leaves at the end of the fraction are dropped, and the point with them. A
// number whose integer part does not fit is written d.ddd...E+nn from its
// first non-zero digit. Returns an empty string when the number cannot be
// made to fit, its exponent alone being too long.
std::string round_to_fit(std::string_view number, std::size_t width);

}  // namespace sylk

#endif  // SYLK_NUMBER_H_
