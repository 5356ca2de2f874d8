// The SYLK converter: collects the cells of a SYLK text in a table of 51 by
// 51 and writes that table as ASC table text.
#ifndef SYLK_SYLK_H_
#define SYLK_SYLK_H_

#include <string>
#include <string_view>

#include "asc/asc.h"

// Converts the SYLK text `input`: its ASC table text, end byte included, or
// the refusal kNoSylkHeader when `input` does not begin with "ID;P" (after
// at most one UTF-8 byte-order mark). A value cut at a cell's length keeps
// no part of a UTF-8 character when `form` is kAsItStands, and its bytes
// whatever they are when it is kOneByteEach (a text in a code page). Reads
// only the bytes of `input`.
asc::Conversion sylk_conversion(
    std::string_view input, asc::TextForm form = asc::TextForm::kAsItStands);

// The same table text in one string, or an empty string when refused.
std::string convert_sylk(std::string_view input);

#endif  // SYLK_SYLK_H_
