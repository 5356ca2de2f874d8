// The quick reading of C records: the fields of a record are found on the
// marks of the input, the places of ";", CR and LF, and the next record on
// the marks of the lines that begin with B, C or E, so that most bytes of a
// large sheet are never looked at one by one.
//
// It takes the fields X, Y and K in any order, each present or not, while
// their values are plain (no quote first, no ";;") and of a cell's length
// at most: such a value is read by the field-by-field reading as it stands,
// from its letter to the stop after it, and ends its field there. It
// applies the rules of the field-by-field reading through the same routines
// (set_position, store_value, and so takes_text); the position of an X or Y
// value alone it may figure without read_number, as quick_position says.
// Any other field is handed to the field-by-field reading at its letter.
#include <algorithm>
#include <cstdint>

#include "asc/line_end.h"
#include "sylk/input_marks.h"
#include "sylk/number.h"
#include "sylk/reader.h"

namespace sylk {
namespace {

// The least value of three digits, the first not 0: a position of such a
// value lies beyond the table whatever follows it, which is all the reader
// makes of it (it is stored nowhere, raises no largest column or row and
// takes no text).
constexpr int kBeyondTable = 100;
static_assert(kBeyondTable > kMaxColumns && kBeyondTable > kMaxRows,
              "a position of three digits must lie beyond the table");

// The position that read_number gives an X or Y value, for the values that
// spreadsheets write: one or two digits are figured at once, and a value
// that begins with three digits, the first not 0, is kBeyondTable. Others
// are read.
inline int quick_position(std::string_view text) {
  auto figure = [&text](std::size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(text[i])) - '0';
  };
  std::size_t n = text.size();
  if (n != 0 && figure(0) < 10) {
    if (n == 1) return static_cast<int>(figure(0));
    if (figure(1) < 10) {
      if (n == 2) return static_cast<int>(figure(0) * 10 + figure(1));
      if (figure(0) != 0 && figure(2) < 10) return kBeyondTable;
    }
  }
  return read_number(text);
}

// The number of zero bits below the lowest set bit of `bits`, not 0.
unsigned count_zeros(std::uint64_t bits) {
  return static_cast<unsigned>(__builtin_ctzll(bits));
}

// The carried position and the largest column and row named, held in local
// variables while records are read, and the last value read, which the
// field text would hold.
struct Place {
  int column;
  int row;
  int largest_column;
  int largest_row;
  const char* passed;  // the value, up to the next stop
};

// Reads the fields of the C record at `p` ("C;" and its first letter) on
// the places of its stops, `stops` (bit i for p[i], at least the first
// kNear bits right). Returns the place of the line end that ends the
// record, with `*handed_over` false; or the place of the letter of the
// first field it does not read, with `*handed_over` true.
inline unsigned read_c_fields(SylkReader& r, const char* p, std::uint64_t stops,
                              Place* place, bool* handed_over) {
  // The stops of the fields, not the ";" after the record letter. The stop
  // after a field's is known before the field is taken, so that a ";;",
  // which its value holds as one ";", is seen.
  constexpr std::uint64_t kFields =
      ((std::uint64_t{1} << InputMarks::kNear) - 1) & ~std::uint64_t{3};
  std::uint64_t bits = stops & kFields;
  unsigned letter = 2;
  *handed_over = true;
  // A field whose stop lies beyond the marks at hand is read field by
  // field, and so is one at the end of the input, which has no stop after
  // it.
  if (bits == 0) return letter;
  unsigned stop = count_zeros(bits);
  bits &= bits - 1;
  for (;;) {
    // A letter that is itself a stop gives a length that wraps round.
    unsigned length = stop - letter - 1;
    const char* value = p + letter + 1;
    if (length > kCellChars) {
      // A ";" that ends the line opens no field.
      if (stop == letter && asc::is_line_end_byte(p[letter])) break;
      return letter;
    }
    if (*value == kQuote) return letter;  // a text
    bool more = p[stop] == kFieldStart;
    // With a ";" after it, the value is whole only when the next stop is
    // known and is no second ";".
    unsigned next = count_zeros(bits | (std::uint64_t{1} << 63));
    if (more && (bits == 0 || (next == stop + 1 && p[next] == kFieldStart))) {
      return letter;
    }
    char field_letter = p[letter];
    if (field_letter == 'K') {
      // A value is looked at only where it may be stored.
      if (length > 0 && within_table(place->column, place->row)) {
        std::string_view text(value, length);
        store_value(r, place->column, place->row, text, is_number(text));
      }
    } else if (field_letter == 'X') {
      set_position(&place->column, &place->largest_column, kMaxColumns,
                   quick_position(std::string_view(value, length)));
    } else if (field_letter == 'Y') {
      set_position(&place->row, &place->largest_row, kMaxRows,
                   quick_position(std::string_view(value, length)));
    } else {
      return letter;
    }
    place->passed = value;
    if (!more) {
      letter = stop;
      break;
    }
    letter = stop + 1;
    stop = next;
    bits &= bits - 1;
  }
  *handed_over = false;
  return letter;
}

// The first of the `starts` (bit i for p[i]) after the place `after`, or
// else the first record line the marks find after it.
inline const char* next_record_line(InputMarks& marks, const char* p,
                                    std::uint64_t starts, unsigned after) {
  // The shift is split in two so that a place of 63 keeps no bit.
  std::uint64_t later = starts & ~((std::uint64_t{2} << after) - 1);
  if (later != 0) return p + count_zeros(later);
  return marks.next_record_line(p + after + 1);
}

}  // namespace

QuickStop read_records_quickly(SylkReader& r, InputMarks& marks,
                               const char* from) {
  const char* const end = r.input.data() + r.input.size();
  const char* p = from;
  Place place = {r.current_column, r.current_row, r.largest_column,
                 r.largest_row, nullptr};
  bool handed_over = false;
  while (p < end) {
    if (*p != 'C') {
      if (*p == 'B' || *p == 'E') break;
      // A blank line is no record, nor is the line end of a record; a
      // record other than B, C or E is passed over whole, and so is every
      // such record on the lines after it.
      p = marks.next_record_line(p + 1);
      continue;
    }
    if (end - p < 2) break;  // a C that ends the input ends it
    // The marks near the record; a search may have marked another run
    // since the last record, so the run is asked for each time.
    InputMarks::Run run = marks.run_at(p);
    unsigned at;
    if (p[1] == kFieldStart) {
      at = read_c_fields(r, p, run.stops_near(p), &place, &handed_over);
      if (handed_over) {
        p += at;
        break;
      }
    } else if (asc::is_line_end_byte(p[1])) {
      at = 1;  // a record letter alone on its line
    } else {
      // A record letter followed by neither ";" nor a line end holds no
      // fields: the byte after it goes with it, and the next record begins
      // after that.
      p += 2;
      continue;
    }
    // The line end at `at` ends the record. Most often the next line is
    // the next C record; else the marks tell where the next record is.
    const char* next = p + at + 1;
    if (p[at] == '\r' && next < end && *next == '\n') ++next;
    if (next < end && *next == 'C') {
      p = next;
      continue;
    }
    p = next_record_line(marks, p, run.starts_near(p), at);
  }
  r.current_column = place.column;
  r.current_row = place.row;
  r.largest_column = place.largest_column;
  r.largest_row = place.largest_row;
  if (place.passed != nullptr) {
    // The value ends at its stop, at most a cell's length on.
    std::size_t length = 0;
    while (place.passed[length] != kFieldStart &&
           !asc::is_line_end_byte(place.passed[length])) {
      ++length;
    }
    std::copy(place.passed, place.passed + length, r.field_text);
    r.field_text[length] = '\0';
    r.field_length = static_cast<int>(length);
  }
  return {p, handed_over};
}

}  // namespace sylk
