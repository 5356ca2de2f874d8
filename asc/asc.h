// ASC table text: the bytes and line rules that both converters write.
//
// A table is a title line, a label line and data lines. Fields are separated
// by ",", every line ends with CR LF, and one end byte 0x1A follows the last
// line. Nothing is escaped: fields hold the source's bytes as they stand.
#ifndef ASC_ASC_H_
#define ASC_ASC_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace asc {

constexpr char kSeparator = ',';
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEndByte = 0x1A;
constexpr char kQuote = '"';
// A quote inside a quoted field would end the field for the program that
// reads the table: such a quote is written as an apostrophe.
constexpr char kApostrophe = '\'';
constexpr char kPoint = '.';

// How a run is written when some of its bytes cannot stand in a field.
enum class Mapping {
  kQuotesAsApostrophes,  // each quote an apostrophe, a doubled quote one
  kEachQuoteAsApostrophe,
  kCommasDropped,  // group separators of a number
};

// A table has at most this many columns.
constexpr int kMaxColumns = 51;
// Data lines at most, after the title line and the label line.
constexpr int kMaxSylkDataLines = 49;
constexpr int kMaxDifDataLines = 50;

// Why an input is not convertible.
enum class Refusal {
  kNone,            // convertible: the table text is whole
  kNoSylkHeader,    // SYLK: the text does not begin with "ID;P"
  kNoTableLine,     // DIF: the first line is not TABLE
  kNoDataItem,      // DIF: no DATA item
  kNoBotAfterData,  // DIF: no BOT line after the DATA item
};

// ASC table text as runs, in order: bytes the converter wrote itself, and
// runs of the input it converted, which must outlive the text.
class Text {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The runs in their order; together they are the whole text. A run of
  // the source whose bytes change as it is written is made in memory here.
  std::vector<std::string_view> runs() const;
  // The whole text in one string.
  std::string str() const;

  // A run of the text as it was put: for a run whose bytes change as it is
  // written, the bytes of the source before the change, and the change.
  struct PutRun {
    std::string_view bytes;
    bool mapped;
    Mapping mapping;
  };
  // The runs as they were put, in order; a run whose bytes change is not
  // made, so that this takes no memory of its size.
  std::vector<PutRun> put_runs() const;

  // The runs of a text a batch at a time, each run of the source whose
  // bytes change as it is written made in a buffer of a bounded size, so
  // that handing over a long one takes no memory of its size.
  class Batches {
   public:
    explicit Batches(const Text& text) : text_(text) {}
    // The next batch, valid until the next call; nullptr after the last.
    const std::vector<std::string_view>* next();
    // Starts again from the first batch.
    void rewind() {
      piece_ = 0;
      taken_ = 0;
    }

   private:
    static constexpr std::size_t kBuffer = std::size_t{1} << 20;
    static constexpr std::size_t kMostRuns = 1024;

    const Text& text_;
    std::size_t piece_ = 0;  // the first piece not yet handed over whole
    std::size_t taken_ = 0;  // the bytes of it already handed over
    std::vector<std::string_view> batch_;
    std::unique_ptr<char[]> buffer_;
  };

 private:
  friend class Writer;

  // A run of the text: bytes of the source, or of `own_`. A mapped run is
  // `length` bytes of the source, written as `mapping` changes them into
  // `written` bytes.
  struct Piece {
    bool in_source;
    std::size_t offset;
    std::size_t length;
    bool mapped = false;
    Mapping mapping = Mapping::kQuotesAsApostrophes;
    std::size_t written = 0;
  };

  const char* piece_data(const Piece& piece) const {
    return (piece.in_source ? source_.data() : own_.data()) + piece.offset;
  }

  std::string_view source_;
  std::string own_;  // the bytes put from anywhere but the source
  std::vector<Piece> pieces_;
  std::size_t size_ = 0;
  mutable std::string made_;  // the bytes of the mapped runs runs() made
};

// What a converter gives: the table text, or why there is none.
struct Conversion {
  Refusal refusal = Refusal::kNone;
  Text text;  // end byte included; empty when refused

  bool converted() const { return refusal == Refusal::kNone; }
};

// The form of the text a converter is given. A text recoded into a code page
// holds one byte a character, so that a rule which cuts a text at a length
// may cut anywhere; a text as it stands may hold UTF-8, whose characters a
// cut must keep whole.
enum class TextForm {
  kAsItStands,   // the input's bytes, or the input recoded into UTF-8
  kOneByteEach,  // the input recoded into a code page
};

// A converter: takes the whole input, in the form `form`, and returns its
// ASC table text, end byte included, or why the input is not convertible.
using Converter = Conversion (*)(std::string_view input, TextForm form);

// Collects ASC table text. Long runs put from within the source given at
// construction (the input being converted) are kept as positions in it, so
// the source must stay as long as the text; other bytes are copied as they
// are put.
class Writer {
 public:
  // Runs of the source at least this long are kept as positions.
  static constexpr std::size_t kKeptRun = 256;

  Writer() = default;
  explicit Writer(std::string_view source) { text_.source_ = source; }

  // Makes room for `bytes` more bytes put from anywhere but the source, so
  // that a text whose size is known beforehand is not copied as it grows.
  void reserve(std::size_t bytes) {
    text_.own_.reserve(text_.own_.size() + bytes);
  }
  // Both kept here, where the compiler sees them: a table of small fields
  // puts a few bytes at a time, thousands of times.
  void put(char c) {
    text_.own_.push_back(c);
    add_piece(false, text_.own_.size() - 1, 1);
  }
  void put(std::string_view s) {
    if (s.empty()) return;
    if (s.size() >= kKeptRun) return put_long(s);
    put_own(s);
  }
  // Puts `s` with its bytes changed as `mapping` says.
  void put(std::string_view s, Mapping mapping);
  void separator() { put(kSeparator); }
  // Steps the write position back over the separator that followed the last
  // field of the line, when one was written.
  void drop_separator();
  void end_line();
  // Writes the end byte and hands over the text as runs; the writer is then
  // empty again.
  Text finish_text();
  // The same, the whole text in one string allocated at its final size.
  std::string finish() { return finish_text().str(); }

  std::size_t size() const { return text_.size_; }

 private:
  static constexpr std::size_t kNotInSource = ~std::size_t{0};

  void add_piece(bool in_source, std::size_t offset, std::size_t length) {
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
  // Puts a copy of `s` in the text's own bytes.
  void put_own(std::string_view s) {
    text_.own_.append(s);
    add_piece(false, text_.own_.size() - s.size(), s.size());
  }
  // Puts a run long enough to be kept as a position when it lies in the
  // source.
  void put_long(std::string_view s);
  // Where `s` lies in the source, or kNotInSource.
  std::size_t source_offset(std::string_view s) const;

  Text text_;
};

}  // namespace asc

#endif  // ASC_ASC_H_
