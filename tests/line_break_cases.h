// Cases of texts whose records end with CR LF and whose cells break lines
// with LF alone, as several producers write them.
#ifndef TESTS_LINE_BREAK_CASES_H_
#define TESTS_LINE_BREAK_CASES_H_

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/line_forms.h"

struct LineBreakCase {
  const char* name;
  std::string input;       // lines ended by CR LF, breaks by LF alone
  std::string as_written;  // its table
  std::string one_form;    // the table with every line end CR LF, LF or CR
};

// Each case converts to its table as written, and to its other table with
// its line ends all written as CR LF, as LF alone or as CR alone.
inline void run_line_break_cases(std::string (*convert)(std::string_view),
                                 const std::vector<LineBreakCase>& cases) {
  for (const LineBreakCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(convert(c.input), c.as_written);
    for (const char* end : {"\r\n", "\n", "\r"}) {
      SCOPED_TRACE(testing::PrintToString(end));
      EXPECT_EQ(convert(with_line_ends(c.input, end)), c.one_form);
    }
  }
}

#endif  // TESTS_LINE_BREAK_CASES_H_
