// The shape every converter output must have, checked by the tests and the
// fuzz targets alike.
#ifndef TESTS_ASC_CHECK_H_
#define TESTS_ASC_CHECK_H_

#include <string>
#include <string_view>

// Returns an empty string when `out` is well-formed ASC table text, else what
// is wrong with it: it ends with the end byte, after a CR LF unless the end
// byte stands alone; every line ends with CR LF and holds no other CR or LF;
// there are at most `max_data_lines` lines after the title and label lines.
// With `count_fields` (for inputs whose texts hold no comma), no line has
// more than 51 fields.
std::string asc_shape_error(std::string_view out, int max_data_lines,
                            bool count_fields = false);

#endif  // TESTS_ASC_CHECK_H_
