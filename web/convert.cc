// The converters for JavaScript: C functions over the module's memory. Each
// takes the whole input and hands back the table text in a buffer of its
// own, which the caller frees with free().
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "dif/dif.h"
#include "recode/recode.h"
#include "sylk/sylk.h"

namespace {

// The code page number that asks for the input's bytes as they stand.
constexpr int kAsItStands = -1;

// Runs `convert` over the `size` bytes at `input`, recoded into `code_page`
// unless it is kAsItStands. Returns the table text in a new buffer and its
// length in `*table_size`, or null (and 0) when the input is not
// convertible.
char* convert_to_buffer(asc::Conversion (*convert)(std::string_view),
                        const char* input, std::uint32_t size, int code_page,
                        std::uint32_t* table_size) {
  *table_size = 0;
  std::string_view bytes(input, size);
  // The recoded input lives as long as the table, which may point into it.
  recode::Storage recoded;
  asc::Conversion conversion =
      code_page == kAsItStands
          ? convert(bytes)
          : recode::convert(convert, bytes,
                            static_cast<recode::Charset>(code_page), &recoded);
  if (!conversion.converted()) return nullptr;
  char* buffer = static_cast<char*>(std::malloc(conversion.text.size()));
  if (buffer == nullptr) return nullptr;
  char* at = buffer;
  for (std::string_view run : conversion.text.runs()) {
    std::memcpy(at, run.data(), run.size());
    at += run.size();
  }
  *table_size = static_cast<std::uint32_t>(conversion.text.size());
  return buffer;
}

}  // namespace

extern "C" {

// The number that stands for the character set `name` names, as the
// programs' --code-page takes it, or -1 when it names none.
int asc_code_page(const char* name) {
  recode::Charset charset;
  if (!recode::find_charset(name, &charset)) return -1;
  return static_cast<int>(charset);
}

// The table text of the SYLK text at `input`, in the character set
// `code_page` (from asc_code_page(), or -1 for the bytes as they stand), or
// null when not convertible.
char* asc_convert_sylk(const char* input, std::uint32_t size, int code_page,
                       std::uint32_t* table_size) {
  return convert_to_buffer(sylk_conversion, input, size, code_page, table_size);
}

// The table text of the DIF text at `input`, the same way.
char* asc_convert_dif(const char* input, std::uint32_t size, int code_page,
                      std::uint32_t* table_size) {
  return convert_to_buffer(dif_conversion, input, size, code_page, table_size);
}

}  // extern "C"
