// Every bundled example converts to the table stored beside it.
#include <gtest/gtest.h>

#include <filesystem>

#include "asc/asc.h"
#include "dif/dif.h"
#include "sylk/sylk.h"
#include "tests/asc_check.h"
#include "tests/read_file.h"

namespace {

namespace fs = std::filesystem;

void check_examples(const char* extension,
                    std::string (*convert)(std::string_view),
                    int max_data_lines) {
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(EXAMPLES_DIR)) {
    fs::path input = entry.path();
    // The match is exact, dot and case included, so a file ending in ".SYK" is skipped when ".syk"
    // is asked for.
    if (input.extension() != extension) continue;
    SCOPED_TRACE(input.filename().string());
    fs::path table = input;
    table.replace_extension(".ASC");
    // A missing table returns from this helper at once, leaving later examples unchecked, while
    // the EXPECT failures below let the loop go on.
    ASSERT_TRUE(fs::exists(table)) << "no stored table beside it";
    std::string out = convert(read_file(input));
    EXPECT_EQ(out, read_file(table));
    // Checked apart from equality, so a stored table that itself breaks the shape fails too.
    EXPECT_EQ(asc_shape_error(out, max_data_lines), "");
    ++seen;
  }
  // Without this, a directory with no matching file would pass having compared nothing.
  EXPECT_GT(seen, 0);
}

TEST(Examples, SylkExamplesConvertToTheirTables) {
  check_examples(".syk", convert_sylk, asc::kMaxSylkDataLines);
}

TEST(Examples, DifExamplesConvertToTheirTables) {
  check_examples(".dif", convert_dif, asc::kMaxDifDataLines);
}

}  // namespace
