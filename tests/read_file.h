// The whole content of a file, for tests that read fixtures.
#ifndef TESTS_READ_FILE_H_
#define TESTS_READ_FILE_H_

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

#endif  // TESTS_READ_FILE_H_
