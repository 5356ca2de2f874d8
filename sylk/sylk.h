// The SYLK converter: collects the cells of a SYLK text in a table of 51 by
// 51 and writes that table as ASC table text.
#ifndef SYLK_SYLK_H_
#define SYLK_SYLK_H_

#include <string>
#include <string_view>

// Returns the ASC table text of the SYLK text `input`, end byte included, or
// an empty string when `input` does not begin with "ID;P". Reads only the
// bytes of `input`.
std::string convert_sylk(std::string_view input);

#endif  // SYLK_SYLK_H_
