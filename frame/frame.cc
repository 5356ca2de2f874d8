#include "frame/frame.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

constexpr std::string_view kCodePageOption = "--code-page";

// Reads the options before the base name, `--code-page=NAME` or
// `--code-page NAME` (the last one counts), and moves `*base` past them.
// False, with the one message a run prints, when a NAME is unknown or
// missing.
bool read_code_page(int argc, char** argv, const Program& program, int* base,
                    std::optional<recode::Charset>* charset) {
  while (*base < argc) {
    std::string_view argument = argv[*base];
    if (argument.substr(0, kCodePageOption.size()) != kCodePageOption) break;
    std::string_view rest = argument.substr(kCodePageOption.size());
    const char* name = nullptr;
    if (rest.empty()) {
      if (*base + 1 < argc) name = argv[++*base];
    } else if (rest[0] == '=') {
      name = argv[*base] + kCodePageOption.size() + 1;
    } else {
      break;  // a base name that begins like the option
    }
    ++*base;
    recode::Charset found;
    if (name == nullptr || name[0] == '\0') {
      std::fprintf(stderr, "%s: --code-page needs a name: %s\n", program.name,
                   recode::known_names());
      return false;
    }
    if (!recode::find_charset(name, &found)) {
      std::fprintf(stderr, "%s: unknown code page '%s'; known: %s\n",
                   program.name, name, recode::known_names());
      return false;
    }
    *charset = found;
  }
  return true;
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
      "Usage: %s [--code-page=NAME] BASE\n"
      "Converts the %s file BASE.%s into the ASC table text BASE.ASC%s\n"
      "BASE may hold a directory; %s is also found in another letter\n"
      "case, and a BASE that ends in %s may name the input itself.\n"
      "Nothing is printed (but a wrong --code-page); the exit status tells\n"
      "the outcome:\n"
      "  0  converted: BASE.ASC written\n"
      "  1  no BASE, or %s not found, not a regular file, not read whole\n"
      "  2  %s not convertible; nothing written\n"
      "  3  BASE.ASC not written; an earlier BASE.ASC is left as it was\n"
      "--code-page=NAME writes the table in the character set NAME, one of\n"
      "  %s (cp850 and ibm850 name 850\n"
      "  too); the input is read as UTF-8 if it is that throughout, else as\n"
      "  Windows-1252. Without it the table keeps the input's bytes.\n"
      "Options, each alone: --help (this text), --version.\n"
      "The manual page %s(1) tells more.\n",
      p, program.input_kind, x.c_str(), read.c_str(), input.c_str(),
      extensions.c_str(), input.c_str(), input.c_str(), recode::known_names(),
      p);
}

// A large recoded input goes to a scratch file beside the table.
class RecodingSpill : public recode::Storage::Spill {
 public:
  explicit RecodingSpill(std::string beside) : beside_(std::move(beside)) {}
  bool open() override { return file_.open(beside_); }
  bool write(std::uint64_t offset, const char* bytes,
             std::size_t size) override {
    return file_.write(offset, bytes, size);
  }
  const char* view(std::size_t size) override { return file_.view(size); }

 private:
  std::string beside_;
  platform::ScratchFile file_;
};

}  // namespace

ExitStatus run_conversion(const std::string& argument, const Program& program,
                          std::optional<recode::Charset> charset) {
  platform::InputFile input;
  std::string base;
  if (!open_named_input(argument, program, &input, &base)) {
    return ExitStatus::kInputNotOpened;
  }
  // The bytes stay mapped until the table is written: its long runs are
  // written from them.
  platform::InputBytes bytes;
  constexpr int kStatusIfCut = static_cast<int>(ExitStatus::kInputNotOpened);
  if (platform::read_input(input, kStatusIfCut, &bytes) !=
      platform::Result::kDone) {
    return ExitStatus::kInputNotOpened;
  }
  // A recoded input lives as long as the table too.
  RecodingSpill spill(base + "." + kOutputExtension);
  recode::Storage recoded(&spill);
  asc::Conversion conversion =
      charset ? recode::convert(program.convert,
                                program.convert_one_byte_each != nullptr
                                    ? program.convert_one_byte_each
                                    : program.convert,
                                bytes.view(), *charset, &recoded)
              : program.convert(bytes.view());
  if (platform::check_input_unchanged(input) != platform::Result::kDone) {
    return ExitStatus::kInputNotOpened;
  }
  if (!conversion.converted()) return ExitStatus::kNotConvertible;
  // The table goes beside the input, under the base name as given.
  std::string output = base + "." + kOutputExtension;
  asc::Text::Batches batches(conversion.text);
  switch (platform::write_atomically(
      output,
      {[&batches] { return batches.next(); }, [&batches] { batches.rewind(); }},
      input)) {
    case platform::Result::kDone:
      break;
    case platform::Result::kUnreadable:  // the input changed while written
      return ExitStatus::kInputNotOpened;
    default:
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
  std::optional<recode::Charset> charset;
  int base = 1;
  if (!read_code_page(argc, argv, program, &base, &charset)) {
    return static_cast<int>(ExitStatus::kInputNotOpened);
  }
  if (base >= argc || argv[base][0] == '\0') {
    return static_cast<int>(ExitStatus::kInputNotOpened);
  }
  try {
    return static_cast<int>(run_conversion(argv[base], program, charset));
  } catch (const std::bad_alloc&) {
    // Too little memory on this machine to make the table: it is not
    // written, whatever the input.
    return static_cast<int>(ExitStatus::kOutputNotWritten);
  }
}

}  // namespace frame
