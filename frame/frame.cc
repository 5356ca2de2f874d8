#include "frame/frame.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asc/words.h"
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
// matched in any letter case. `*name` is the name of the input opened, or
// of the one that failed other than by not being there.
platform::Result open_named_input(const std::string& argument,
                                  const Program& program,
                                  platform::InputFile* input, std::string* base,
                                  std::string* name) {
  *base = argument;
  *name = argument + "." + program.input_extension;
  platform::Result opened = platform::open_input(*name, input);
  if (opened == platform::Result::kNoSuchFile &&
      program.other_extension != nullptr) {
    std::string other = argument + "." + program.other_extension;
    opened = platform::open_input(other, input);
    if (opened != platform::Result::kNoSuchFile) *name = other;
  }
  if (opened == platform::Result::kDone) return opened;
  for (const char* extension :
       {program.input_extension, program.other_extension}) {
    if (extension == nullptr || !ends_with_extension(argument, extension)) {
      continue;
    }
    *base = argument.substr(0, argument.size() - std::strlen(extension) - 1);
    platform::Result completed = platform::open_input(argument, input);
    if (completed != platform::Result::kNoSuchFile ||
        opened == platform::Result::kNoSuchFile) {
      opened = completed;
      *name = argument;
    }
    return opened;
  }
  return opened;
}

constexpr std::string_view kCodePageOption = "--code-page";

// The command line read: the options, which hold for every base, and the
// bases in their order.
struct CommandLine {
  bool help = false;
  bool version = false;
  bool verbose = false;
  std::optional<recode::Charset> charset;
  std::vector<std::string> bases;
  // The first wrong option, as the line that tells it; empty when none.
  std::string error;
};

bool is_help(std::string_view argument) {
#ifdef _WIN32
  // Windows users ask a program for help this way.
  if (argument == "/?") return true;
#endif
  return argument == "--help";
}

// Reads `--code-page=NAME` or `--code-page NAME` at `argv[*at]`, moving
// `*at` past the NAME when it is the next argument. False, with the line
// that tells it, when a NAME is unknown or missing.
bool read_code_page(int argc, char** argv, const Program& program, int* at,
                    std::optional<recode::Charset>* charset,
                    std::string* error) {
  std::string_view rest =
      std::string_view(argv[*at]).substr(kCodePageOption.size());
  const char* name = nullptr;
  if (rest.empty()) {
    if (*at + 1 < argc) name = argv[++*at];
  } else {
    name = argv[*at] + kCodePageOption.size() + 1;  // after the '='
  }
  recode::Charset found;
  if (name == nullptr || name[0] == '\0') {
    *error = std::string(program.name) +
             ": --code-page needs a name: " + recode::known_names();
    return false;
  }
  if (!recode::find_charset(name, &found)) {
    *error = std::string(program.name) + ": unknown code page '" + name +
             "'; known: " + recode::known_names();
    return false;
  }
  *charset = found;
  return true;
}

CommandLine read_command_line(int argc, char** argv, const Program& program) {
  CommandLine line;
  bool options_ended = false;
  for (int at = 1; at < argc; ++at) {
    std::string_view argument = argv[at];
    if (options_ended || argument.empty() ||
        (argument[0] != '-' && !is_help(argument))) {
      line.bases.emplace_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (is_help(argument)) {
      line.help = line.help || !line.version;
    } else if (argument == "--version") {
      line.version = line.version || !line.help;
    } else if (argument == "--verbose" || argument == "-v") {
      line.verbose = true;
    } else if (argument == kCodePageOption ||
               argument.substr(0, kCodePageOption.size() + 1) ==
                   std::string(kCodePageOption) + "=") {
      std::string error;
      if (!read_code_page(argc, argv, program, &at, &line.charset, &error) &&
          line.error.empty()) {
        line.error = error;
      }
    } else if (line.error.empty()) {
      line.error = std::string(program.name) + ": unknown option '" +
                   std::string(argument) + "'; see " + program.name + " --help";
    }
  }
  return line;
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
#ifdef _WIN32
  const std::string more =
      std::string("The manual ") + p + ".txt, beside the program, tells more.";
  const char* help = "--help or /?";
#else
  const std::string more =
      std::string("The manual page ") + p + "(1) tells more.";
  const char* help = "--help";
#endif
  std::printf(
      "Usage: %s [--code-page=NAME] [--verbose] BASE...\n"
      "Converts the %s file BASE.%s into the ASC table text BASE.ASC%s\n"
      "Each BASE is converted in turn. BASE may hold a directory; %s is\n"
      "also found in another letter case, and a BASE that ends in %s\n"
      "may name the input itself.\n"
      "The exit status tells the outcome, the highest of the bases':\n"
      "  0  converted: BASE.ASC written\n"
      "  1  no BASE, a wrong option, or %s not found, not a regular file,\n"
      "     not read whole\n"
      "  2  %s not convertible; nothing written\n"
      "  3  BASE.ASC not written; an earlier BASE.ASC is left as it was\n"
      "Options hold for every BASE, wherever they stand; -- ends them.\n"
      "--code-page=NAME writes the table in the character set NAME, one of\n"
      "  %s (cp850 and ibm850 name 850\n"
      "  too); the input is read as UTF-8 if it is that throughout, else as\n"
      "  Windows-1252. Without it the table keeps the input's bytes.\n"
      "--verbose, -v prints a line for each BASE telling what became of it;\n"
      "  without it nothing is printed but a wrong option.\n"
      "%s prints this text, --version the version; nothing is converted.\n"
      "%s\n",
      p, program.input_kind, x.c_str(), read.c_str(), input.c_str(),
      extensions.c_str(), input.c_str(), input.c_str(), recode::known_names(),
      help, more.c_str());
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
                          std::optional<recode::Charset> charset,
                          Report* report) {
  Report unused;
  Report& told = report != nullptr ? *report : unused;
  told.charset = charset;
  platform::InputFile input;
  std::string base;
  told.result = open_named_input(argument, program, &input, &base, &told.input);
  told.table = base + "." + kOutputExtension;
  if (told.result != platform::Result::kDone) {
    return ExitStatus::kInputNotOpened;
  }
  told.input_size = input.size();
  // The bytes stay mapped until the table is written: its long runs are
  // written from them.
  platform::InputBytes bytes;
  constexpr int kStatusIfCut = static_cast<int>(ExitStatus::kInputNotOpened);
  told.result = platform::read_input(input, kStatusIfCut, &bytes);
  if (told.result != platform::Result::kDone) {
    return ExitStatus::kInputNotOpened;
  }
  // A large recoded input goes to a scratch file beside the table, for the
  // table and again for the count of its lost characters.
  RecodingSpill spill(told.table);
  recode::TableMarks marks;
  {
    // A recoded input lives as long as the table too.
    recode::Storage recoded(&spill);
    asc::Conversion conversion =
        charset
            ? recode::convert(program.convert, bytes.view(), *charset, &recoded)
            : program.convert(bytes.view(), asc::TextForm::kAsItStands);
    told.result = platform::check_input_unchanged(input);
    if (told.result != platform::Result::kDone) {
      return ExitStatus::kInputNotOpened;
    }
    told.refusal = conversion.refusal;
    if (!conversion.converted()) return ExitStatus::kNotConvertible;
    // The table goes beside the input, under the base name as given.
    asc::Text::Batches batches(conversion.text);
    told.result =
        platform::write_atomically(told.table,
                                   {[&batches] { return batches.next(); },
                                    [&batches] { batches.rewind(); }},
                                   input);
    switch (told.result) {
      case platform::Result::kDone:
        break;
      case platform::Result::kUnreadable:  // the input changed while written
        told.changed_while_written = true;
        return ExitStatus::kInputNotOpened;
      default:
        return ExitStatus::kOutputNotWritten;
    }
    if (report == nullptr) return ExitStatus::kConverted;
    told.lines = asc::count_lines(conversion.text);
    if (charset) marks = recode::table_marks(conversion.text);
  }
  // The table and its recoded input are given back before the lost
  // characters are counted, which recodes the input again.
  if (charset) {
    try {
      told.losses = recode::lost_characters(program.convert, bytes.view(),
                                            *charset, marks, &spill);
    } catch (const std::bad_alloc&) {
      // The table is written; too little memory to count its losses leaves
      // them untold.
    }
  }
  return ExitStatus::kConverted;
}

std::string report_line(ExitStatus status, const std::string& argument,
                        const Report& report) {
  switch (status) {
    case ExitStatus::kConverted: {
      std::string line = report.input + ": converted into " + report.table +
                         ": " + asc::describe_lines(report.lines);
      if (report.charset && report.losses.count > 0) {
        line += "; " + recode::describe_losses(report.losses, *report.charset);
      }
      return line;
    }
    case ExitStatus::kInputNotOpened:
      if (report.result == platform::Result::kNoSuchFile) {
        return (argument.empty() ? "\"\"" : argument) + ": not found";
      }
      if (report.result == platform::Result::kNotAFile) {
        return report.input + ": not read: it is not a regular file";
      }
      if (report.changed_while_written) {
        return report.input +
               ": not read: it changed while its table was written";
      }
      return report.input +
             ": not read: it could not be read whole, or changed meanwhile";
    case ExitStatus::kNotConvertible:
      return report.input + ": not convertible: " +
             asc::refusal_words(report.refusal, report.input_size);
    case ExitStatus::kOutputNotWritten:
      if (report.out_of_memory) {
        return report.table + ": not written: too little memory for it";
      }
      return report.table +
             ": not written: it is not a file you may replace (a folder, a "
             "device, the input itself, a file you may not write) or the "
             "disk failed; an earlier one is as it was";
  }
  return argument;
}

int main(int argc, char** argv, const Program& program) {
  CommandLine line = read_command_line(argc, argv, program);
  if (line.help) {
    print_usage(program);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (line.version) {
    std::printf("%s %s\n", program.name, ASC_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (!line.error.empty()) {
    std::fprintf(stderr, "%s\n", line.error.c_str());
    return static_cast<int>(ExitStatus::kInputNotOpened);
  }
  if (line.bases.empty()) {
    return static_cast<int>(ExitStatus::kInputNotOpened);
  }
  int highest = static_cast<int>(ExitStatus::kConverted);
  for (const std::string& base : line.bases) {
    Report report;
    ExitStatus status = ExitStatus::kInputNotOpened;
    if (!base.empty()) {
      try {
        status = run_conversion(base, program, line.charset,
                                line.verbose ? &report : nullptr);
      } catch (const std::bad_alloc&) {
        // Too little memory on this machine to make the table: it is not
        // written, whatever the input.
        status = ExitStatus::kOutputNotWritten;
        report.out_of_memory = true;
      }
    } else {
      report.result = platform::Result::kNoSuchFile;
    }
    if (line.verbose) {
      std::fprintf(stderr, "%s\n", report_line(status, base, report).c_str());
    }
    if (static_cast<int>(status) > highest) highest = static_cast<int>(status);
  }
  return highest;
}

}  // namespace frame
