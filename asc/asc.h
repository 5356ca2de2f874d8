// ASC table text: the bytes and line rules that both converters write.
//
// A table is a title line, a label line and data lines. Fields are separated
// by ",", every line ends with CR LF, and one end byte 0x1A follows the last
// line. Nothing is escaped: fields hold the source's bytes as they stand.
#ifndef ASC_ASC_H_
#define ASC_ASC_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace asc {

constexpr char kSeparator = ',';
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEndByte = 0x1A;
constexpr char kQuote = '"';

// A table has at most this many columns.
constexpr int kMaxColumns = 51;
// Data lines at most, after the title line and the label line.
constexpr int kMaxSylkDataLines = 49;
constexpr int kMaxDifDataLines = 50;

// Appends ASC table text to a string, at a write position that is its end.
class Writer {
 public:
  void put(char c) { text_.push_back(c); }
  void put(std::string_view s) { text_.append(s); }
  void separator() { text_.push_back(kSeparator); }
  // Steps the write position back over the separator that followed the last
  // field of the line, when one was written.
  void drop_separator();
  void end_line();
  // Writes the end byte and hands over the whole text; the writer is then
  // empty again.
  std::string finish();

  std::size_t size() const { return text_.size(); }

 private:
  std::string text_;
};

}  // namespace asc

#endif  // ASC_ASC_H_
