// Fuzz target: converts the fuzzer's bytes as a SYLK text, through the entry
// syk2asc uses, and aborts when the output is not what it must be.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sylk/sylk.h"
#include "tests/output_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string out = convert_sylk(input);
  std::string error = sylk_output_error(input, out);
  // A LF alone inside a text of a file whose first line ends with CR LF is
  // a line break of the text: only line ends all of one form must agree.
  if (error.empty() && convert_sylk(with_line_ends(input, "\n")) !=
                           convert_sylk(with_line_ends(input, "\r\n"))) {
    error = "another output when the line ends are LF than when CR LF";
  }
  if (error.empty()) {
    auto charset = static_cast<recode::Charset>(size % kCharsets);
    error = recoded_conversion_error(input, charset, sylk_conversion,
                                     sylk_output_error);
  }
  if (!error.empty()) {
    std::fprintf(stderr, "sylk output check failed: %s\n", error.c_str());
    std::abort();
  }
  return 0;
}
