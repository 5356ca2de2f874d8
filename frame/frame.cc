#include "frame/frame.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/platform.h"

#ifndef ASC_VERSION
#define ASC_VERSION "unknown"
#endif

namespace frame {
namespace {

bool ends_with_extension(const std::string& argument, const char* extension) {
  std::size_t n = std::strlen(extension);
  if (argument.size() <= n + 1) return false;
  std::size_t dot = argument.size() - n - 1;
  if (argument[dot] != '.') return false;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = argument[dot + 1 + i];
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c != static_cast<unsigned char>(extension[i])) return false;
  }
  return true;
}

// Opens the input and gives the base name the table is written under: the
// input is `<argument>.<ext>`, or, when there is no such file, the same
// with the program's other extension; failing that, an argument that
// already ends in either extension (a name completed by the shell) names
// the input itself, and the base is the argument without it. All are
// matched in any letter case.
bool open_named_input(const std::string& argument, const Program& program,
                      platform::InputFile* input, std::string* base) {
  *base = argument;
  platform::Result opened =
      platform::open_input(argument + "." + program.input_extension, input);
  if (opened == platform::Result::kNoSuchFile &&
      program.other_extension != nullptr) {
    opened =
        platform::open_input(argument + "." + program.other_extension, input);
  }
  if (opened == platform::Result::kDone) return true;
  for (const char* extension :
       {program.input_extension, program.other_extension}) {
    if (extension == nullptr || !ends_with_extension(argument, extension)) {
      continue;
    }
    *base = argument.substr(0, argument.size() - std::strlen(extension) - 1);
    return platform::open_input(argument, input) == platform::Result::kDone;
  }
  return false;
}

// The input's bytes through the converter: the table, or why the input is
// not convertible. False when the input cannot be read whole. The bytes are
// let go before anything is written.
bool convert_input(const platform::InputFile& input, const Program& program,
                   std::string* table, bool* refused) {
  platform::InputBytes bytes;
  constexpr int kStatusIfCut = static_cast<int>(ExitStatus::kInputNotOpened);
  if (platform::read_input(input, kStatusIfCut, &bytes) !=
      platform::Result::kDone) {
    return false;
  }
  asc::Conversion conversion = program.convert(bytes.view());
  *refused = !conversion.converted();
  *table = conversion.text.str();
  return platform::check_input_whole(input) == platform::Result::kDone;
}

void print_usage(const Program& program) {
  const char* p = program.name;
  const char* o = program.other_extension;
  // The input as the usage names it, and the end of the line that says
  // which file is read.
  std::string x = program.input_extension;
  std::string input = "BASE." + x;
  std::string read = ".";
  std::string extensions = "." + x;
  if (o != nullptr) {
    read = ";\nwhen there is no " + input + ", BASE." + o + " is read.";
    input = "the input";
    extensions += std::string(" or .") + o;
  }
  std::printf(
      "Usage: %s BASE\n"
      "Converts the %s file BASE.%s into the ASC table text BASE.ASC%s\n"
      "BASE may hold a directory; %s is also found in another letter\n"
      "case, and a BASE that ends in %s may name the input itself.\n"
      "Nothing is printed; the exit status tells the outcome:\n"
      "  0  converted: BASE.ASC written\n"
      "  1  no BASE, or %s not found, not a regular file, not read whole\n"
      "  2  %s not convertible; nothing written\n"
      "  3  BASE.ASC not written; an earlier BASE.ASC is left as it was\n"
      "Options, each alone: --help (this text), --version.\n"
      "The manual page %s(1) tells more.\n",
      p, program.input_kind, x.c_str(), read.c_str(), input.c_str(),
      extensions.c_str(), input.c_str(), input.c_str(), p);
}

}  // namespace

ExitStatus run_conversion(const std::string& argument, const Program& program) {
  platform::InputFile input;
  std::string base;
  if (!open_named_input(argument, program, &input, &base)) {
    return ExitStatus::kInputNotOpened;
  }
  std::string table;
  bool refused = false;
  if (!convert_input(input, program, &table, &refused)) {
    return ExitStatus::kInputNotOpened;
  }
  if (refused) return ExitStatus::kNotConvertible;
  // The table goes beside the input, under the base name as given.
  std::string output = base + "." + kOutputExtension;
  if (platform::write_atomically(output, table) != platform::Result::kDone) {
    return ExitStatus::kOutputNotWritten;
  }
  return ExitStatus::kConverted;
}

int main(int argc, char** argv, const Program& program) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    print_usage(program);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", program.name, ASC_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc < 2 || argv[1][0] == '\0') {
    return static_cast<int>(ExitStatus::kInputNotOpened);
  }
  try {
    return static_cast<int>(run_conversion(argv[1], program));
  } catch (const std::bad_alloc&) {
    // Too little memory for this input on this machine.
    return static_cast<int>(ExitStatus::kNotConvertible);
  }
}

}  // namespace frame
