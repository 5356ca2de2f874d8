#include "frame/frame.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/file_block.h"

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

// Opens the input: `<argument>.<ext>`, matched in any letter case; failing
// that, an argument that already ends in the extension (a name completed by
// the shell) names the input itself and the base is the argument without it.
bool open_input(platform::FileServices& dos, const std::string& argument,
                const Program& program, platform::FileBlock* input) {
  input->name = argument;
  input->extension = program.input_extension;
  if (dos.open_file(input, platform::NameMatch::kExactOrAnyCase)) return true;
  if (!ends_with_extension(argument, program.input_extension)) return false;
  std::size_t n = std::strlen(program.input_extension);
  input->name = argument.substr(0, argument.size() - n - 1);
  input->extension = argument.substr(argument.size() - n);
  return dos.open_file(input, platform::NameMatch::kExact);
}

void print_usage(const Program& program) {
  const char* p = program.name;
  const char* x = program.input_extension;
  std::printf(
      "Usage: %s BASE\n"
      "Converts the %s file BASE.%s into the ASC table text BASE.ASC.\n"
      "BASE may hold a directory; BASE.%s is also found in another letter\n"
      "case, and a BASE that ends in .%s may name the input itself.\n"
      "Nothing is printed; the exit status tells the outcome:\n"
      "  0  converted: BASE.ASC written\n"
      "  1  no BASE, or BASE.%s not found, not a regular file, not readable\n"
      "  2  BASE.%s not convertible (or larger than 64 MiB); nothing written\n"
      "  3  BASE.ASC not written; an earlier BASE.ASC is left as it was\n"
      "Options, each alone: --help (this text), --version.\n"
      "The manual page %s(1) tells more.\n",
      p, program.input_kind, x, x, x, x, x, p);
}

}  // namespace

ExitStatus run_conversion(const std::string& argument, const Program& program) {
  platform::FileServices dos;
  platform::FileBlock input;
  if (!open_input(dos, argument, program, &input)) {
    return ExitStatus::kInputNotOpened;
  }
  if (input.file_size > kMaxInputBytes) return ExitStatus::kNotConvertible;

  std::string work(static_cast<std::size_t>(input.file_size), '\0');
  dos.set_transfer_address(work.data());
  input.record_size = work.size();
  input.current_record = 0;
  if (!dos.read_sequential(&input)) return ExitStatus::kInputNotOpened;
  dos.close_file(&input);  // read-only: nothing of the input is at stake

  std::string output = program.convert(work);
  if (output.empty()) return ExitStatus::kNotConvertible;

  // The output goes beside the input, under the base name as given.
  platform::FileBlock table;
  table.name = input.name;
  table.extension = kOutputExtension;
  if (!dos.create_file(&table)) return ExitStatus::kOutputNotWritten;
  dos.set_transfer_address(output.data());
  table.record_size = output.size();
  table.current_record = 0;
  bool written = dos.write_sequential(&table);
  bool closed = dos.close_file(&table);
  if (!written || !closed) return ExitStatus::kOutputNotWritten;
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
  // A file-size limit reached mid-write is then a failed write, reported as
  // such, instead of a signal that would leave the new file behind.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return static_cast<int>(run_conversion(argv[1], program));
  } catch (const std::bad_alloc&) {
    // Too little memory for this input on this machine.
    return static_cast<int>(ExitStatus::kNotConvertible);
  }
}

}  // namespace frame
