/*
 * Sets the end byte aside, walks the lines once and returns at the first rule broken, so at most
 * one fault is named, with lines counted from 1.
 */
#include "tests/asc_check.h"

#include "asc/asc.h"

std::string asc_shape_error(std::string_view out, int max_data_lines,
                            bool count_fields) {
  if (out.empty() || out.back() != asc::kEndByte) return "no end byte";
  std::string_view lines = out.substr(0, out.size() - 1);
  if (lines.empty()) return "";
  if (lines.size() < 2 || lines.substr(lines.size() - 2) != "\r\n") {
    return "end byte not after CR LF";
  }
  int count = 0;
  std::size_t start = 0;
  while (start < lines.size()) {
    std::size_t lf = lines.find('\n', start);
    // A LF at `start` is caught before lines[lf - 1] is read; on the first line that index would
    // wrap below 0.
    if (lf == std::string_view::npos || lf == start || lines[lf - 1] != '\r') {
      return "line " + std::to_string(count + 1) + " not ended by CR LF";
    }
    std::string_view line = lines.substr(start, lf - 1 - start);
    if (line.find('\r') != std::string_view::npos) {
      return "CR inside line " + std::to_string(count + 1);
    }
    if (count_fields) {
      std::size_t commas = 0;
      for (char c : line) commas += c == asc::kSeparator;
      if (commas >= static_cast<std::size_t>(asc::kMaxColumns)) {
        return "more than 51 fields on line " + std::to_string(count + 1);
      }
    }
    ++count;
    start = lf + 1;
  }
  // The title and label lines come off; a title alone gives -1, within a limit of 0.
  if (count - 2 > max_data_lines) {
    return std::to_string(count - 2) + " data lines";
  }
  return "";
}
