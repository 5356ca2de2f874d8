#include "asc/asc.h"

#include <utility>

namespace asc {

void Writer::drop_separator() {
  // Only a separator written on the current line is taken back: the line end
  // of the line before is never touched.
  if (!text_.empty() && text_.back() == kSeparator) text_.pop_back();
}

void Writer::end_line() {
  text_.push_back(kCr);
  text_.push_back(kLf);
}

std::string Writer::finish() {
  text_.push_back(kEndByte);
  return std::exchange(text_, std::string());
}

}  // namespace asc
