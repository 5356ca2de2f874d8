// The same text with its CR LF line ends written as LF alone or CR alone.
#ifndef TESTS_LINE_FORMS_H_
#define TESTS_LINE_FORMS_H_

#include <string>
#include <string_view>

inline std::string with_line_ends(std::string_view crlf_text,
                                  std::string_view line_end) {
  std::string out;
  for (std::size_t i = 0; i < crlf_text.size(); ++i) {
    if (crlf_text.compare(i, 2, "\r\n") == 0) {
      out += line_end;
      ++i;
    } else {
      out += crlf_text[i];
    }
  }
  return out;
}

#endif  // TESTS_LINE_FORMS_H_
