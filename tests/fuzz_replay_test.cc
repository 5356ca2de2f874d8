// Replays the fuzz targets' seed inputs and every input that ever failed
// through the converters and the checks the fuzz targets make, so that a
// build without clang and libFuzzer still guards them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "dif/dif.h"
#include "sylk/sylk.h"
#include "tests/output_check.h"
#include "tests/read_file.h"

namespace {

namespace fs = std::filesystem;

// The files of a corpus folder but its README, in name order. A folder that
// is not there is a failure: a replay that reads nothing guards nothing.
std::vector<fs::path> inputs(const char* folder) {
  std::vector<fs::path> paths;
  fs::path dir = fs::path(FUZZ_DIR) / folder;
  if (!fs::is_directory(dir)) {
    ADD_FAILURE() << dir << " is missing";
    return paths;
  }
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().filename() != "README.md") {
      paths.push_back(entry.path());
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// `text` with every '?' made '~' and every '~' made '?'.
std::string swap_marks(std::string text) {
  for (char& c : text) c = c == '?' ? '~' : c == '~' ? '?' : c;
  return text;
}

// Replays the inputs of `folders`, of which there must be some: each
// converts, as it stands and recoded into every character set. No rule
// tells '~' from '?' (the count of characters lost to a code page marks
// them with '~'): the two swapped in the input are swapped in the table.
void replay(std::initializer_list<const char*> folders,
            std::string (*convert)(std::string_view), asc::Converter conversion,
            OutputError output_error) {
  std::vector<fs::path> paths;
  for (const char* folder : folders) {
    std::vector<fs::path> more = inputs(folder);
    paths.insert(paths.end(), more.begin(), more.end());
  }
  EXPECT_FALSE(paths.empty());
  for (const fs::path& path : paths) {
    SCOPED_TRACE(path.string());
    std::string input = read_file(path);
    // Converted from a copy of exactly its size, so that a read past the end
    // is a fault the sanitizers see.
    std::unique_ptr<char[]> exact(new char[input.size()]);
    std::copy(input.begin(), input.end(), exact.get());
    std::string out = convert(std::string_view(exact.get(), input.size()));
    EXPECT_EQ(output_error(input, out, asc::TextForm::kAsItStands), "");
    // A LF alone inside a text of a file whose first line ends with CR LF
    // is a line break of the text, so the same lines give the same table
    // only with their line ends all of one form.
    EXPECT_EQ(convert(with_line_ends(input, "\n")),
              convert(with_line_ends(input, "\r\n")))
        << "another output when the line ends are LF than when CR LF";
    EXPECT_EQ(convert(swap_marks(input)), swap_marks(out))
        << "'?' and '~' are told apart";
    constexpr asc::TextForm kOneByteEach = asc::TextForm::kOneByteEach;
    EXPECT_EQ(conversion(swap_marks(input), kOneByteEach).text.str(),
              swap_marks(conversion(input, kOneByteEach).text.str()))
        << "'?' and '~' are told apart, one byte a character";
    for (int charset = 0; charset < kCharsets; ++charset) {
      EXPECT_EQ(
          recoded_conversion_error(input, static_cast<recode::Charset>(charset),
                                   conversion, output_error),
          "")
          << "character set " << charset;
    }
  }
}

TEST(FuzzReplay, SylkSeedsConvertToWellFormedTables) {
  replay({"corpus/sylk"}, convert_sylk, sylk_conversion, sylk_output_error);
}

TEST(FuzzReplay, DifSeedsConvertToWellFormedTables) {
  replay({"corpus/dif"}, convert_dif, dif_conversion, dif_output_error);
}

// The inputs that once failed, and the seeds beside them, so that the
// replay checks something while no input has failed yet.
TEST(FuzzReplay, SylkInputsThatOnceFailedConvertToWellFormedTables) {
  replay({"regressions/sylk", "corpus/sylk"}, convert_sylk, sylk_conversion,
         sylk_output_error);
}

TEST(FuzzReplay, DifInputsThatOnceFailedConvertToWellFormedTables) {
  replay({"regressions/dif", "corpus/dif"}, convert_dif, dif_conversion,
         dif_output_error);
}

}  // namespace
