#include "asc/asc.h"

#include <cstdint>
#include <utility>

namespace asc {

void Writer::add_piece(bool in_source, std::size_t offset, std::size_t length) {
  size_ += length;
  // A run that goes on where the last one ended extends it.
  if (!pieces_.empty()) {
    Piece& last = pieces_.back();
    if (last.in_source == in_source && last.offset + last.length == offset) {
      last.length += length;
      return;
    }
  }
  pieces_.push_back({in_source, offset, length});
}

void Writer::put(char c) {
  own_.push_back(c);
  add_piece(false, own_.size() - 1, 1);
}

void Writer::put(std::string_view s) {
  if (s.empty()) return;
  auto address = [](const char* p) {
    return reinterpret_cast<std::uintptr_t>(p);
  };
  std::uintptr_t begin = address(source_.data());
  std::uintptr_t at = address(s.data());
  if (s.size() >= kKeptRun && s.size() <= source_.size() && at >= begin &&
      at - begin <= source_.size() - s.size()) {
    add_piece(true, at - begin, s.size());
    return;
  }
  own_.append(s);
  add_piece(false, own_.size() - s.size(), s.size());
}

void Writer::drop_separator() {
  // Only a separator written on the current line is taken back: the line end
  // of the line before is never touched.
  if (pieces_.empty()) return;
  Piece& last = pieces_.back();
  if (piece_data(last)[last.length - 1] != kSeparator) return;
  if (!last.in_source) own_.pop_back();
  --size_;
  if (--last.length == 0) pieces_.pop_back();
}

void Writer::end_line() {
  put(kCr);
  put(kLf);
}

std::string Writer::finish() {
  std::string text;
  text.reserve(size_ + 1);
  for (const Piece& piece : pieces_)
    text.append(piece_data(piece), piece.length);
  text.push_back(kEndByte);
  own_.clear();
  pieces_.clear();
  size_ = 0;
  return text;
}

}  // namespace asc
