// The conversion frame: everything in a program but its converter. It takes
// the base name from the command line, opens `<base>.<ext>` (or else the
// program's other extension), hands its bytes to the converter and writes
// the result to `<base>.ASC` all or nothing. It prints nothing; the outcome
// is the exit status alone.
#ifndef FRAME_FRAME_H_
#define FRAME_FRAME_H_

#include <string>
#include <string_view>

#include "asc/asc.h"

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
};

// The output's extension, always in upper case.
constexpr const char* kOutputExtension = "ASC";

// Runs one program: `--help` or `--version` as the only argument prints the
// usage or the version; otherwise the first argument is the base name and
// the others are ignored. Returns the exit status.
int main(int argc, char** argv, const Program& program);

// Converts the input named by `argument` and returns the outcome.
ExitStatus run_conversion(const std::string& argument, const Program& program);

}  // namespace frame

#endif  // FRAME_FRAME_H_
