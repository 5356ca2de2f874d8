// Replays the fuzz targets' seed inputs and every input that ever failed
// through the converters and the checks the fuzz targets make, so that a
// build without clang and libFuzzer still guards them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dif/dif.h"
#include "fuzz/output_check.h"
#include "sylk/sylk.h"
#include "tests/read_file.h"

namespace {

namespace fs = std::filesystem;

// The files of a corpus folder, in name order; none when git holds no
// folder because it has no file yet.
std::vector<fs::path> inputs(const char* folder) {
  std::vector<fs::path> paths;
  if (!fs::exists(fs::path(FUZZ_DIR) / folder)) return paths;
  for (const auto& entry :
       fs::directory_iterator(fs::path(FUZZ_DIR) / folder)) {
    if (entry.is_regular_file()) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

void replay(const char* folder, std::string (*convert)(std::string_view),
            std::string (*output_error)(std::string_view, std::string_view)) {
  std::vector<fs::path> paths = inputs(folder);
  for (const fs::path& path : paths) {
    SCOPED_TRACE(path.filename().string());
    std::string input = read_file(path);
    std::string out = convert(input);
    EXPECT_EQ(output_error(input, out), "");
    EXPECT_EQ(convert(with_lf_line_ends(input)), out)
        << "another output when the line ends are LF";
  }
}

TEST(FuzzReplay, SylkSeedsConvertToWellFormedTables) {
  EXPECT_FALSE(inputs("corpus/sylk").empty());
  replay("corpus/sylk", convert_sylk, sylk_output_error);
}

TEST(FuzzReplay, SylkInputsThatOnceFailedConvertToWellFormedTables) {
  replay("regressions/sylk", convert_sylk, sylk_output_error);
}

TEST(FuzzReplay, DifSeedsConvertToWellFormedTables) {
  EXPECT_FALSE(inputs("corpus/dif").empty());
  replay("corpus/dif", convert_dif, dif_output_error);
}

TEST(FuzzReplay, DifInputsThatOnceFailedConvertToWellFormedTables) {
  replay("regressions/dif", convert_dif, dif_output_error);
}

}  // namespace
