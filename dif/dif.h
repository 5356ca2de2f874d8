// The DIF converter: converts a DIF text into ASC table text in one forward
// pass, the header's TABLE item giving the title line, its LABEL items (or
// else the first tuple) the label line, and the tuples the data lines.
#ifndef DIF_DIF_H_
#define DIF_DIF_H_

#include <string>
#include <string_view>

#include "asc/asc.h"

// Converts the DIF text `input`: its ASC table text, end byte included, or
// why it is not convertible: its first line is not TABLE (after at most one
// UTF-8 byte-order mark), no DATA item is found, or no BOT after it while
// both counts are above 0. Runs of the text may be runs of `input`, which
// must outlive it. Reads only the bytes of `input`; its lines may end with
// CR LF, LF or CR. No rule counts characters, so `form` changes nothing: a
// text in a code page converts as it stands.
asc::Conversion dif_conversion(std::string_view input,
                               asc::TextForm form = asc::TextForm::kAsItStands);

// The same table text in one string, or an empty string when refused.
std::string convert_dif(std::string_view input);

#endif  // DIF_DIF_H_
