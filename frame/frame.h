// The conversion frame: everything in a program but its converter. It takes
// the base names from the command line and, for each in turn, opens
// `<base>.<ext>` (or else the program's other extension), hands its bytes to
// the converter and writes the result to `<base>.ASC` all or nothing. It
// prints nothing unless asked (--verbose) or told a wrong option; the
// outcome is the exit status.
#ifndef FRAME_FRAME_H_
#define FRAME_FRAME_H_

#include <optional>
#include <string>
#include <string_view>

#include "asc/asc.h"
#include "platform/platform.h"
#include "recode/recode.h"

namespace frame {

enum class ExitStatus : int {
  kConverted = 0,         // <base>.ASC written
  kInputNotOpened = 1,    // the input did not open or could not be read
  kNotConvertible = 2,    // the converter refused it; nothing written
  kOutputNotWritten = 3,  // <base>.ASC not written; an earlier one kept
};

// A converter takes the whole input, as it stands or recoded into a code
// page, and returns its ASC table text, end byte included, or why the input
// is not convertible.
using Converter = asc::Converter;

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

// Runs one program. Every argument that is no option names a base, and each
// is converted in turn; the options (`--code-page=NAME` or `--code-page
// NAME`, `--verbose` or `-v`) may stand anywhere and hold for every base,
// the last of one kind counting; `--` ends them. `--help` or `--version`
// anywhere (and `/?` on Windows) prints the usage or the version and
// converts nothing. An unknown option, or an unknown or missing NAME, is
// one line on standard error, status 1 and nothing converted. With
// --verbose each base gets one line on standard error telling its outcome.
// Returns the highest of the bases' exit statuses; 1 when there is none.
int main(int argc, char** argv, const Program& program);

// What became of one base, for the line --verbose prints.
struct Report {
  std::string input;  // the input's name, as tried or opened
  std::string table;  // BASE.ASC
  // Of the step that failed: finding or reading the input (status 1), or
  // writing the table (status 3); kDone for a table written.
  platform::Result result = platform::Result::kDone;
  // Status 1: the step that found the input changed or cut: reading it
  // (false) or writing its table (true).
  bool changed_while_written = false;
  bool out_of_memory = false;  // status 3: too little memory for the table
  asc::Refusal refusal = asc::Refusal::kNone;  // status 2
  std::size_t input_size = 0;
  std::size_t lines = 0;  // of the table written
  std::optional<recode::Charset> charset;
  recode::Losses losses;  // of a table in a code page
};

// Converts the input named by `argument` and returns the outcome. With a
// `charset` the input is recoded into it before it is converted; without
// one its bytes are converted as they stand. With a `report`, what became
// of it is told there too, the characters lost to a code page counted.
ExitStatus run_conversion(const std::string& argument, const Program& program,
                          std::optional<recode::Charset> charset = {},
                          Report* report = nullptr);

// The line --verbose prints for `report` of a run that ended in `status`,
// without its line end: "REPORT.syk: converted into REPORT.ASC: a title
// line, a label line and 3 data lines".
std::string report_line(ExitStatus status, const std::string& argument,
                        const Report& report);

}  // namespace frame

#endif  // FRAME_FRAME_H_
