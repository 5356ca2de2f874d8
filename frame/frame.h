// The conversion frame: everything in a program but its converter. It takes
// the base name from the command line, opens `<base>.<ext>` (or else the
// program's other extension), hands its bytes to the converter and writes
// the result to `<base>.ASC` all or nothing. It prints nothing; the outcome
// is the exit status alone.
#ifndef FRAME_FRAME_H_
#define FRAME_FRAME_H_

#include <optional>
#include <string>
#include <string_view>

#include "asc/asc.h"
#include "recode/recode.h"

namespace frame {

enum class ExitStatus : int {
  kConverted = 0,         // <base>.ASC written
  kInputNotOpened = 1,    // the input did not open or could not be read
  kNotConvertible = 2,    // the converter refused it; nothing written
  kOutputNotWritten = 3,  // <base>.ASC not written; an earlier one kept
};

// A converter takes the whole input and returns its ASC table text, end
// byte included, or why the input is not convertible.
using Converter = asc::Conversion (*)(std::string_view input);

struct Program {
  const char* name;             // "syk2asc"
  const char* input_extension;  // "syk", lower case
  const char* input_kind;       // "SYLK", for the usage text
  Converter convert;
  // Another extension the input may have, lower case, tried when there is
  // no `<base>.<input_extension>`: "slk", which programs also save SYLK
  // under. None when null.
  const char* other_extension = nullptr;
  // The converter for a text recoded into a code page, one byte a
  // character; `convert` when null.
  Converter convert_one_byte_each = nullptr;
};

// The output's extension, always in upper case.
constexpr const char* kOutputExtension = "ASC";

// Runs one program: `--help` or `--version` as the only argument prints the
// usage or the version; otherwise `--code-page=NAME` or `--code-page NAME`
// may come first, then the base name, and the arguments after it are
// ignored. An unknown or missing NAME is the one message a run prints.
// Returns the exit status.
int main(int argc, char** argv, const Program& program);

// Converts the input named by `argument` and returns the outcome. With a
// `charset` the input is recoded into it before it is converted; without
// one its bytes are converted as they stand.
ExitStatus run_conversion(const std::string& argument, const Program& program,
                          std::optional<recode::Charset> charset = {});

}  // namespace frame

#endif  // FRAME_FRAME_H_
