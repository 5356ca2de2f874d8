// The converters for JavaScript: C functions over the module's memory. Each
// takes the whole input and hands back the table text in a buffer of its
// own, which the caller frees with free().
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "dif/dif.h"
#include "sylk/sylk.h"

namespace {

// Runs `convert` over the `size` bytes at `input`. Returns the table text in
// a new buffer and its length in `*table_size`, or null (and 0) when the
// input is not convertible.
char* convert_to_buffer(std::string (*convert)(std::string_view),
                        const char* input, std::uint32_t size,
                        std::uint32_t* table_size) {
  *table_size = 0;
  std::string table = convert(std::string_view(input, size));
  if (table.empty()) return nullptr;
  char* buffer = static_cast<char*>(std::malloc(table.size()));
  if (buffer == nullptr) return nullptr;
  std::memcpy(buffer, table.data(), table.size());
  *table_size = static_cast<std::uint32_t>(table.size());
  return buffer;
}

}  // namespace

extern "C" {

// The table text of the SYLK text at `input`, or null when not convertible.
char* asc_convert_sylk(const char* input, std::uint32_t size,
                       std::uint32_t* table_size) {
  return convert_to_buffer(convert_sylk, input, size, table_size);
}

// The table text of the DIF text at `input`, or null when not convertible.
char* asc_convert_dif(const char* input, std::uint32_t size,
                      std::uint32_t* table_size) {
  return convert_to_buffer(convert_dif, input, size, table_size);
}

}  // extern "C"
