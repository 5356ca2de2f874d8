// The quick reading of C records: the fields of a record are found on the
// marks of the input, the places of ";", CR and LF, and the next record on
// the marks of the lines that begin with B, C or E, so that most bytes of a
// large sheet are never looked at one by one.
//
// It takes the fields X, Y and K in any order, each present or not, while
// their values are plain (no quote first, no ";;") and of a cell's length
// at most: such a value is read by the field-by-field reading as it stands,
// from its letter to the stop after it, and ends its field there. Of the
// rules of the fields it applies two through the routines the field-by-field
// reading applies them with, set_position and store_value (which holds
// which cells take texts); the others it need not apply, for what it does
// not take it hands to the field-by-field reading at the field's letter: an
// X or Y value that is not one or two digits or three digits and more
// (read_number reads it), and any other field.
//
// While the current row lies outside the table, where no value can be
// stored, it passes over the plain cell records there many at a time, up
// to the first place where they cease to be plain, found on the marks too
// (pass_rows_outside): of these records only the X values can still
// matter.
#include <algorithm>
#include <cstdint>
#include <cstring>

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
constexpr bool kLittleEndian =
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    false;
#else
    true;
#endif
static_assert(kBeyondTable > kMaxColumns && kBeyondTable > kMaxRows,
              "a position of three digits must lie beyond the table");

// The position that read_number gives the X or Y value of `length` bytes
// at `value`, for the values that spreadsheets write: one or two digits are
// figured at once, and a value that begins with three digits, the first not
// 0, is kBeyondTable. Any other value gives -1. The four bytes from `value`
// on lie in the input, and are looked at together: a digit is a byte whose
// high half turns 0 with "0" taken away, and stays so with 6 added (a carry
// out of a byte comes only from a byte that is no digit).
inline int quick_position(const char* value, unsigned length) {
  std::uint32_t bytes;
  std::memcpy(&bytes, value, sizeof bytes);
  if (!kLittleEndian) bytes = __builtin_bswap32(bytes);
  std::uint32_t figures = bytes ^ 0x30303030u;
  std::uint32_t no_digits = (figures | (figures + 0x06060606u)) & 0xF0F0F0F0u;
  std::uint32_t first = figures & 0xFF;
  std::uint32_t second = (figures >> 8) & 0xFF;
  if (length == 1) {
    return (no_digits & 0xF0u) == 0 ? static_cast<int>(first) : -1;
  }
  if (length == 2) {
    return (no_digits & 0xF0F0u) == 0 ? static_cast<int>(first * 10 + second)
                                      : -1;
  }
  return length != 0 && (no_digits & 0xF0F0F0u) == 0 && first != 0
             ? kBeyondTable
             : -1;
}

// The number of zero bits below the lowest set bit of `bits`, not 0.
unsigned count_zeros(std::uint64_t bits) {
  return static_cast<unsigned>(__builtin_ctzll(bits));
}

// The carried position, held in local variables while records are read,
// and the last value read, which the field text would hold. The largest
// column and row named stay in the reader: they change on few records.
struct Place {
  int column;
  int row;
  const char* passed;  // the value, up to the next stop
};

// Reads the fields of the C record at `p` ("C;" and its first letter, of
// the input that ends at `end`) on the places of its stops, `stops` (bit i
// for p[i], at least the first kNear bits right).
// Returns the place of the line end that ends the record, with
// `*handed_over` false; or the place of the letter of the first field it
// does not read, with `*handed_over` true. `kRoomy` says that the input
// holds the 64 bytes from `p` on, all that the fields at hand look at, so
// that no look at a field asks where the input ends.
template <bool kRoomy>
inline unsigned read_fields_quickly(SylkReader& r, const char* p,
                                    const char* end, std::uint64_t stops,
                                    Place* place, bool* handed_over) {
  // The stops of the fields, not the ";" after the record letter.
  constexpr std::uint64_t kFields =
      ((std::uint64_t{1} << InputMarks::kNear) - 1) & ~std::uint64_t{3};
  std::uint64_t bits = stops & kFields;
  // A field whose stop lies in the marks at hand ends before p[kNear]; the
  // byte after that stop and the four bytes of its value lie before p[kNear
  // + 5].
  static_assert(InputMarks::kNear + 5 <= InputMarks::kBlock,
                "the fields at hand must lie in the 64 bytes from p on");
  unsigned letter = 2;
  *handed_over = true;
  for (;;) {
    // A field whose stop lies beyond the marks at hand is read field by
    // field.
    if (bits == 0) return letter;
    unsigned stop = count_zeros(bits);
    bits &= bits - 1;
    // A letter that is itself a stop gives a length that wraps round.
    unsigned length = stop - letter - 1;
    const char* value = p + letter + 1;
    if (length > kCellChars) {
      // A ";" that ends the line opens no field.
      if (stop == letter && asc::is_line_end_byte(p[letter])) break;
      return letter;
    }
    if (*value == kQuote) return letter;  // a text
    // A ";;" after the value is one ";" of it.
    bool more = p[stop] == kFieldStart;
    if (more && (kRoomy || p + stop + 1 < end) && p[stop + 1] == kFieldStart) {
      return letter;
    }
    char field_letter = p[letter];
    if (field_letter == 'K') {
      // A value is looked at only where it may be stored.
      if (length > 0 && within_table(place->column, place->row)) {
        std::string_view text(value, length);
        store_value(r, place->column, place->row, text, is_number(text));
      }
    } else if ((field_letter == 'X' || field_letter == 'Y') &&
               (kRoomy || end - value >= 4)) {
      int n = quick_position(value, length);
      if (n < 0) return letter;  // read_number reads it
      if (field_letter == 'X') {
        set_position(&place->column, &r.largest_column, kMaxColumns, n);
      } else {
        set_position(&place->row, &r.largest_row, kMaxRows, n);
      }
    } else {
      return letter;
    }
    place->passed = value;
    if (!more) {
      letter = stop;
      break;
    }
    letter = stop + 1;
  }
  *handed_over = false;
  return letter;
}

// Whether no value can be stored in the row `row`: it lies outside the
// table.
bool outside_rows(int row) { return row < 1 || row > kMaxRows; }

static_assert(InputMarks::kLongValue == kCellChars + 1,
              "a plain value is one of a cell's length at most");

// The column that the X field of `letter`, in a plain record, names: as
// the quick reading of its fields figures it where it can, or as
// read_number reads the value (the field text the field-by-field reading
// would hold, which no plain value cuts).
int pass_column(const char* letter, const char* end, const InputMarks& marks) {
  const char* value = letter + 1;
  // A plain value ends at its stop, within the marks at hand.
  unsigned length = count_zeros(marks.stops_near(value));
  int n = end - value >= 4 ? quick_position(value, length) : -1;
  return n >= 0 ? n : read_number(std::string_view(value, length));
}

// Passes over plain cell records from the C record at `p`, the start of a
// line in the run held, while the current row lies outside the table.
// Their K values are stored nowhere and take no text. Their Y values begin
// with three digits, the first not 0, and keep the row outside the table:
// the row is left as it is, outside the table as they would leave it (any
// row there is as good as another). Only their X values change the
// position: the last of these is read, or each while the largest column
// can still rise. Returns the first record not passed over, `p` when none
// is, with which the reading goes on.
const char* pass_rows_outside(SylkReader& r, InputMarks& marks, const char* p,
                              const char* end, Place* place) {
  const char* to =
      marks.last_record_line(p, marks.next_unplain(p, marks.held_end()));
  if (to == p) return p;
  auto take_column = [&](const char* letter) {
    set_position(&place->column, &r.largest_column, kMaxColumns,
                 pass_column(letter, end, marks));
  };
  if (r.largest_column < kMaxColumns) {
    marks.each_field(p, to, [&](const char* letter) {
      if (*letter == 'X') take_column(letter);
    });
  } else {
    const char* letter = marks.last_field(p, to);
    while (letter != nullptr && *letter != 'X') {
      letter = marks.last_field(p, letter);
    }
    if (letter != nullptr) take_column(letter);
  }
  const char* last = marks.last_field(p, to);
  if (last != nullptr) place->passed = last + 1;
  return to;
}

}  // namespace

QuickStop read_records_quickly(SylkReader& r, InputMarks& marks,
                               const char* from) {
  const char* const end = r.input.data() + r.input.size();
  const char* p = from;
  Place place = {r.current_column, r.current_row, nullptr};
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
    if (!marks.holds(p)) marks.hold(p);
    // The windows are taken at once, while the run held is known to hold
    // `p`.
    std::uint64_t starts = marks.starts_near(p);
    // Records are passed over from the start of a line (a C within a line
    // may begin no record), and only where this one is plain: the next
    // record line, or the end of the marks at hand, comes before the first
    // place where records cease to be plain.
    if (outside_rows(place.row) && asc::is_line_end_byte(p[-1])) {
      std::uint64_t later = starts & ~std::uint64_t{1};
      if ((marks.unplain_near(p) & ((later & (0 - later)) - 1)) == 0) {
        const char* to = pass_rows_outside(r, marks, p, end, &place);
        if (to != p) {
          p = to;
          continue;
        }
      }
    }
    if (p[1] == kFieldStart) {
      std::uint64_t stops = marks.stops_near(p);
      unsigned at = end - p >= InputMarks::kBlock
                        ? read_fields_quickly<true>(r, p, end, stops, &place,
                                                    &handed_over)
                        : read_fields_quickly<false>(r, p, end, stops, &place,
                                                     &handed_over);
      if (handed_over) {
        p += at;
        break;
      }
    } else if (!asc::is_line_end_byte(p[1])) {
      // A record letter followed by neither ";" nor a line end holds no
      // fields: the byte after it goes with it, and the next record begins
      // after that.
      p += 2;
      continue;
    }
    // The record ends at its first line end; the next record is the next
    // line that begins with B, C or E. No line end lies before the one that
    // ends the record, so no such line begins before it either: the next
    // one is the first after the record letter, found without waiting for
    // the fields to be read.
    std::uint64_t later = starts & ~std::uint64_t{1};
    p = later != 0 ? p + count_zeros(later) : marks.next_record_line(p + 1);
  }
  r.current_column = place.column;
  r.current_row = place.row;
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
