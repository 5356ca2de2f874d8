// The recoding tables, made from a standard source by make_tables.py.
#ifndef RECODE_TABLES_H_
#define RECODE_TABLES_H_

#include <cstddef>

namespace recode {

// A character of a code page and the byte that stands for it.
struct PageByte {
  char16_t character;
  unsigned char byte;
};

// The code pages, in this order: 437, 850, 852, 858, 865, 866, 1250, 1252.
constexpr std::size_t kPages = 8;

// The characters of bytes 0x80 to 0xFF of each page, ordered by character:
// the first kPageSizes[i] entries of kPageBytes[i].
extern const PageByte kPageBytes[kPages][128];
extern const std::size_t kPageSizes[kPages];

// The character of each byte 0x80 to 0xFF of a text read as Windows-1252.
extern const char16_t kReadCp1252[128];

}  // namespace recode

#endif  // RECODE_TABLES_H_
