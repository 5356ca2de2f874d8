/*
 * Rebuilds the arguments on Windows from the wide command line as UTF-8 strings that live until
 * frame::main returns; elsewhere passes argv straight through.
 */
#include "programs/utf8_main.h"

#ifdef _WIN32
#include <windows.h>
// windows.h first: shellapi.h builds on it.
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

std::string to_utf8(const wchar_t* text) {
  int n =
      WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The count includes the terminator: 1 is an empty argument, 0 a failed conversion.
  if (n <= 1) return std::string();
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), n, nullptr, nullptr);
  utf8.pop_back();  // the terminator WideCharToMultiByte counts
  return utf8;
}

}  // namespace

int utf8_main(int argc, char** argv, const frame::Program& program) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return frame::main(argc, argv, program);
  std::vector<std::string> text;
  for (int i = 0; i < count; ++i) text.push_back(to_utf8(wide[i]));
  LocalFree(wide);
  std::vector<char*> pointers;
  // Pointers are taken only once `text` is full, since a growing vector moves its strings and
  // short ones hold their characters inside themselves.
  for (std::string& t : text) pointers.push_back(t.data());
  // Keeps argv[argc] null, as for main; `count` leaves it out.
  pointers.push_back(nullptr);
  return frame::main(count, pointers.data(), program);
}

#else

int utf8_main(int argc, char** argv, const frame::Program& program) {
  return frame::main(argc, argv, program);
}

#endif
