#include "asc/asc.h"

#include <cstdint>
#include <utility>

namespace asc {

std::vector<std::string_view> Text::runs() const {
  std::vector<std::string_view> runs;
  runs.reserve(pieces_.size());
  for (const Piece& piece : pieces_)
    runs.emplace_back(piece_data(piece), piece.length);
  return runs;
}

std::string Text::str() const {
  std::string text;
  text.reserve(size_);
  for (const Piece& piece : pieces_)
    text.append(piece_data(piece), piece.length);
  return text;
}

void Writer::add_piece(bool in_source, std::size_t offset, std::size_t length) {
  std::vector<Text::Piece>& pieces = text_.pieces_;
  text_.size_ += length;
  // A run that goes on where the last one ended extends it.
  if (!pieces.empty()) {
    Text::Piece& last = pieces.back();
    if (last.in_source == in_source && last.offset + last.length == offset) {
      last.length += length;
      return;
    }
  }
  pieces.push_back({in_source, offset, length});
}

void Writer::put(char c) {
  text_.own_.push_back(c);
  add_piece(false, text_.own_.size() - 1, 1);
}

void Writer::put(std::string_view s) {
  if (s.empty()) return;
  auto address = [](const char* p) {
    return reinterpret_cast<std::uintptr_t>(p);
  };
  std::string_view source = text_.source_;
  std::uintptr_t begin = address(source.data());
  std::uintptr_t at = address(s.data());
  if (s.size() >= kKeptRun && s.size() <= source.size() && at >= begin &&
      at - begin <= source.size() - s.size()) {
    add_piece(true, at - begin, s.size());
    return;
  }
  text_.own_.append(s);
  add_piece(false, text_.own_.size() - s.size(), s.size());
}

void Writer::put(std::string_view s, Mapping mapping) {
  char changed = mapping == Mapping::kCommasDropped ? kSeparator : kQuote;
  // A run without the byte that changes is kept as it stands.
  if (s.find(changed) == std::string_view::npos) return put(s);
  std::string mapped;
  mapped.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    switch (mapping) {
      case Mapping::kQuotesAsApostrophes:
        if (c != kQuote) break;
        c = kApostrophe;
        if (i + 1 < s.size() && s[i + 1] == kQuote) ++i;
        break;
      case Mapping::kEachQuoteAsApostrophe:
        if (c == kQuote) c = kApostrophe;
        break;
      case Mapping::kCommasDropped:
        if (c == kSeparator) continue;
        break;
    }
    mapped.push_back(c);
  }
  put(std::string_view(mapped));
}

void Writer::drop_separator() {
  // Only a separator written on the current line is taken back: the line end
  // of the line before is never touched.
  if (text_.pieces_.empty()) return;
  Text::Piece& last = text_.pieces_.back();
  if (text_.piece_data(last)[last.length - 1] != kSeparator) return;
  if (!last.in_source) text_.own_.pop_back();
  --text_.size_;
  if (--last.length == 0) text_.pieces_.pop_back();
}

void Writer::end_line() {
  put(kCr);
  put(kLf);
}

Text Writer::finish_text() {
  put(kEndByte);
  Text text = std::move(text_);
  text_ = Text();
  text_.source_ = text.source_;
  return text;
}

}  // namespace asc
