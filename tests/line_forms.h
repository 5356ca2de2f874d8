// Texts for tests: the same text with other line ends, and a line repeated.
#ifndef TESTS_LINE_FORMS_H_
#define TESTS_LINE_FORMS_H_

#include <string>
#include <string_view>

// The same text with each of its line ends, CR LF, LF or CR alone, written
// as `line_end`. A converter gives the same table for every form.
inline std::string with_line_ends(std::string_view text,
                                  std::string_view line_end) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\r\n") == 0) {
      out += line_end;
      ++i;
    } else if (text[i] == '\r' || text[i] == '\n') {
      out += line_end;
    } else {
      out += text[i];
    }
  }
  return out;
}

// `line` written `n` times.
inline std::string lines(int n, std::string_view line) {
  std::string out;
  for (int i = 0; i < n; ++i) out += line;
  return out;
}

#endif  // TESTS_LINE_FORMS_H_
