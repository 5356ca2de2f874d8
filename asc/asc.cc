#include "asc/asc.h"

#include <cstdint>
#include <utility>

namespace asc {

namespace {

// Writes the bytes of `in` as `mapping` changes them to `out`, from the
// start, as many as `room` holds, and never half of a doubled quote; with
// no `out`, only counts them. Returns how many it wrote, and `*used` how
// many bytes of `in` they took.
std::size_t map_run(Mapping mapping, std::string_view in, char* out,
                    std::size_t room, std::size_t* used) {
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < in.size() && n < room) {
    char c = in[i++];
    switch (mapping) {
      case Mapping::kQuotesAsApostrophes:
        if (c != kQuote) break;
        c = kApostrophe;
        if (i < in.size() && in[i] == kQuote) ++i;  // a doubled quote
        break;
      case Mapping::kEachQuoteAsApostrophe:
        if (c == kQuote) c = kApostrophe;
        break;
      case Mapping::kCommasDropped:
        if (c == kSeparator) continue;
        break;
    }
    if (out != nullptr) out[n] = c;
    ++n;
  }
  *used = i;
  return n;
}

}  // namespace

std::vector<std::string_view> Text::runs() const {
  std::vector<std::string_view> runs;
  runs.reserve(pieces_.size());
  std::size_t made = 0;
  for (const Piece& piece : pieces_) made += piece.mapped ? piece.written : 0;
  made_.clear();
  made_.reserve(made);
  for (const Piece& piece : pieces_) {
    if (!piece.mapped) {
      runs.emplace_back(piece_data(piece), piece.length);
      continue;
    }
    std::size_t start = made_.size();
    std::size_t used;
    made_.resize(start + piece.written);
    map_run(piece.mapping, std::string_view(piece_data(piece), piece.length),
            &made_[start], piece.written, &used);
    runs.emplace_back(made_.data() + start, piece.written);
  }
  return runs;
}

std::vector<Text::PutRun> Text::put_runs() const {
  std::vector<PutRun> runs;
  runs.reserve(pieces_.size());
  for (const Piece& piece : pieces_) {
    runs.push_back({std::string_view(piece_data(piece), piece.length),
                    piece.mapped, piece.mapping});
  }
  return runs;
}

std::string Text::str() const {
  std::string text;
  text.reserve(size_);
  for (std::string_view run : runs()) text.append(run);
  return text;
}

const std::vector<std::string_view>* Text::Batches::next() {
  batch_.clear();
  std::size_t filled = 0;
  while (piece_ < text_.pieces_.size() && batch_.size() < kMostRuns) {
    const Piece& piece = text_.pieces_[piece_];
    if (!piece.mapped) {
      batch_.emplace_back(text_.piece_data(piece), piece.length);
      ++piece_;
      continue;
    }
    if (filled == kBuffer) break;
    if (buffer_ == nullptr) buffer_.reset(new char[kBuffer]);
    std::size_t used;
    std::size_t n = map_run(piece.mapping,
                            std::string_view(text_.piece_data(piece) + taken_,
                                             piece.length - taken_),
                            buffer_.get() + filled, kBuffer - filled, &used);
    if (n > 0) batch_.emplace_back(buffer_.get() + filled, n);
    filled += n;
    taken_ += used;
    if (taken_ == piece.length) {
      ++piece_;
      taken_ = 0;
    }
  }
  return batch_.empty() ? nullptr : &batch_;
}

std::size_t Writer::source_offset(std::string_view s) const {
  auto address = [](const char* p) {
    return reinterpret_cast<std::uintptr_t>(p);
  };
  std::string_view source = text_.source_;
  std::uintptr_t begin = address(source.data());
  std::uintptr_t at = address(s.data());
  if (s.size() <= source.size() && at >= begin &&
      at - begin <= source.size() - s.size()) {
    return at - begin;
  }
  return kNotInSource;
}

void Writer::put_long(std::string_view s) {
  std::size_t at = source_offset(s);
  if (at != kNotInSource) {
    add_piece(true, at, s.size());
    return;
  }
  put_own(s);
}

void Writer::put(std::string_view s, Mapping mapping) {
  char changed = mapping == Mapping::kCommasDropped ? kSeparator : kQuote;
  // A run without the byte that changes is kept as it stands.
  if (s.find(changed) == std::string_view::npos) return put(s);
  std::size_t used;
  std::size_t written = map_run(mapping, s, nullptr, s.size(), &used);
  std::size_t at = source_offset(s);
  if (s.size() >= kKeptRun && at != kNotInSource) {
    Text::Piece piece = {true, at, s.size(), true, mapping, written};
    text_.pieces_.push_back(piece);
    text_.size_ += written;
    return;
  }
  std::string& own = text_.own_;
  std::size_t start = own.size();
  own.resize(start + written);
  map_run(mapping, s, &own[start], written, &used);
  add_piece(false, start, written);
}

void Writer::drop_separator() {
  // Only a separator written on the current line is taken back: the line end
  // of the line before is never touched.
  if (text_.pieces_.empty()) return;
  Text::Piece& last = text_.pieces_.back();
  // A mapped run never ends a line's fields: the writer puts the last byte
  // of a field it maps itself.
  if (last.mapped) return;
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
  // A move leaves size_ unchanged, so the writer is reset explicitly.
  text_ = Text();
  text_.source_ = text.source_;
  return text;
}

}  // namespace asc
