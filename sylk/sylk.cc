#include "sylk/sylk.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "asc/asc.h"
#include "asc/line_end.h"
#include "sylk/input_marks.h"
#include "sylk/number.h"

namespace {

constexpr int kEnd = -1;        // read_char's value at the end of the input
constexpr int kCellChars = 21;  // a cell keeps at most this many characters
constexpr int kMaxColumns = asc::kMaxColumns;
constexpr int kMaxRows = 2 + asc::kMaxSylkDataLines;  // title, labels, data
constexpr int kNumberMax = 32767;                     // read_number's range
constexpr int kNumberMin = -32768;
// A position beyond the table, for one whose exact value does not matter.
constexpr int kBeyondTable = 100;
constexpr int kFieldStart = ';';
constexpr int kQuote = '"';
constexpr int kEscape = 0x1B;  // ESC blank ":" is a line break inside a text

// A cell holds a zero-terminated text; an empty text is an empty cell.
struct Cell {
  char text[kCellChars + 1];
};

// The state of one conversion.
struct SylkReader {
  std::string_view input;
  std::size_t read_position = 0;
  int current_character = 0;
  int record_type = 0;
  int field_letter = 0;
  bool end_of_record = false;
  bool end_seen = false;
  // The header line ends with CR LF: a LF alone inside a text is then a line
  // break of the text, written by the producer inside the cell.
  bool lf_breaks_texts = false;
  // The text is in a code page, one byte a character: a cut keeps its bytes
  // whatever they are, since no byte there is part of a longer character.
  bool one_byte_each = false;
  int current_column = 0;
  int current_row = 0;
  int largest_column = 0;
  int largest_row = 0;
  int column_count = 0;  // from the "B" record; 0 when there is none
  int row_count = 0;
  char field_text[kCellChars + 1] = {};
  int field_length = 0;
  // The last value that the quick reading of C records passed over: the
  // field text holds it once it is copied there, before anything else reads.
  std::string_view passed_value;
  bool field_is_number = false;  // the whole value of a "K" field is one
  Cell cells[kMaxColumns][kMaxRows] = {};  // [column - 1][row - 1]
};

bool at_line_end(int c) { return c == kEnd || asc::is_line_end_byte(c); }

// The byte at `pos`, 0 to 255, or kEnd at and past the end of the input.
int byte_at(std::string_view input, std::size_t pos) {
  return pos < input.size() ? static_cast<unsigned char>(input[pos]) : kEnd;
}

// The next input byte, or kEnd once the input is used up.
int read_char(SylkReader& r) {
  r.current_character = byte_at(r.input, r.read_position);
  if (r.current_character != kEnd) ++r.read_position;
  return r.current_character;
}

// The byte `ahead` places after the current character, without reading it.
int peek_char(const SylkReader& r, std::size_t ahead = 0) {
  return byte_at(r.input, r.read_position + ahead);
}

// The current character has ended the record. A CR takes its LF with it;
// the first character of the next line is left for the record loop.
void end_record(SylkReader& r) {
  r.end_of_record = true;
  if (r.current_character == '\r' && peek_char(r) == '\n') read_char(r);
}

// Passes over the rest of the line and its line end, and nothing more. The
// current character may already be the line end.
void skip_line(SylkReader& r) {
  if (!at_line_end(r.current_character)) {
    std::size_t end = asc::find_line_end(r.input, r.read_position);
    r.read_position = end;
    read_char(r);
  }
  end_record(r);
}

// Texts are kept only where the table carries them: column 1, the label
// line (row 2) and the second half of the title (column 2 of row 1).
bool takes_text(int column, int row) {
  return column == 1 || row == 2 || (column == 2 && row == 1);
}

bool text_is_taken(const SylkReader& r) {
  return takes_text(r.current_column, r.current_row);
}

bool is_capital(int c) { return c >= 'A' && c <= 'Z'; }

// A line is a record when it is "E" alone or begins with one or two capital
// letters and ";".
bool line_is_record(std::string_view input, std::size_t pos) {
  int first = byte_at(input, pos);
  int second = byte_at(input, pos + 1);
  if (first == 'E' && at_line_end(second)) return true;
  if (!is_capital(first)) return false;
  return second == kFieldStart ||
         (is_capital(second) && byte_at(input, pos + 2) == kFieldStart);
}

// The current character is a line end inside a text that has not been
// closed. The text goes on over it when another line follows that is not a
// record, or whatever that line holds when the line end is a LF alone in a
// text whose records end with CR LF; the line end is then passed over.
bool text_goes_on(SylkReader& r) {
  std::size_t at = r.read_position - 1;
  std::size_t next = at + asc::line_end_length(r.input, at);
  if (next >= r.input.size()) return false;
  bool cell_break = r.lf_breaks_texts && r.input[at] == '\n';
  if (!cell_break && line_is_record(r.input, next)) return false;
  r.read_position = next;
  return true;
}

// The current character is a quote inside a text. It closes the text when a
// line end, the end of the input or a ";" that is not doubled follows it;
// any other quote is a character of the text.
bool quote_closes(const SylkReader& r) {
  int next = peek_char(r);
  return at_line_end(next) ||
         (next == kFieldStart && peek_char(r, 1) != kFieldStart);
}

// Reads the next character of a text into `*c`. False when the text has
// ended instead: the current character is then its closing quote, the line
// end it ends with, or kEnd.
bool read_text_char(SylkReader& r, char* c) {
  int ch = read_char(r);
  switch (ch) {
    case kEnd:
      return false;
    case '\r':
    case '\n':
      // A line break inside a text is one blank.
      if (!text_goes_on(r)) return false;
      ch = ' ';
      break;
    case kQuote:
      if (quote_closes(r)) return false;
      break;
    case kFieldStart:
      if (peek_char(r) == kFieldStart) read_char(r);  // ";;" is one ";"
      break;
    case kEscape:
      // The line break of some producers: ESC, blank, ":" give one blank.
      if (peek_char(r) == ' ' && peek_char(r, 1) == ':') {
        read_char(r);
        read_char(r);
        ch = ' ';
      }
      break;
    default:
      break;
  }
  *c = static_cast<char>(ch);
  return true;
}

// Passes over the rest of a text, and then over the rest of the line it
// ends on, which ends the record.
void skip_text(SylkReader& r) {
  // Only a quote or a line end can end a text, so the bytes up to the next
  // one are passed over many at a time.
  char c;
  do {
    r.read_position =
        asc::find_first_of(r.input, r.read_position, kQuote, '\r', '\n');
  } while (read_text_char(r, &c));
  skip_line(r);
}

// The number of bytes of the UTF-8 character that `lead` begins, or 0 when
// it begins none.
int utf8_length(int lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `c` may follow `lead` as the byte at `place` (1 to 3) of its
// character: the second byte of some leads lies in a narrower range, which
// keeps out characters written too long and those UTF-8 does not carry.
bool utf8_follows(int lead, int place, int c) {
  int low = 0x80;
  int high = 0xBF;
  if (place == 1) {
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  return c >= low && c <= high;
}

// A value cut at a cell's length keeps no part of a UTF-8 character: when
// its last bytes begin a valid character that the bytes after the cut
// (from `after` on in the input) complete, the field text ends before that
// character. Other bytes, such as the letters of a code page or a character
// cut short in the file itself, are kept as they stand.
void keep_whole_characters(SylkReader& r, std::size_t after) {
  if (r.one_byte_each) return;
  const int n = r.field_length;
  auto byte = [&](int i) {
    return i < n ? static_cast<unsigned char>(r.field_text[i])
                 : byte_at(r.input, after + static_cast<std::size_t>(i - n));
  };
  for (int lead = n - 1; lead >= 0 && lead > n - 4; --lead) {
    int c = byte(lead);
    if (c >= 0x80 && c <= 0xBF) continue;  // a byte inside a character
    int length = utf8_length(c);
    if (lead + length <= n) return;  // no character runs over the cut
    for (int place = 1; place < length; ++place) {
      if (!utf8_follows(c, place, byte(lead + place))) return;
    }
    r.field_text[lead] = '\0';
    r.field_length = lead;
    return;
  }
}

// A text value; the opening quote is the current character.
void read_text(SylkReader& r) {
  r.field_length = 0;
  r.field_is_number = false;
  if (!text_is_taken(r)) {
    skip_text(r);  // the field text stays as it was
    return;
  }
  int n = 0;
  char c;
  while (n < kCellChars && read_text_char(r, &c)) r.field_text[n++] = c;
  r.field_text[n] = '\0';
  r.field_length = n;
  if (n == kCellChars) {
    keep_whole_characters(r, r.read_position);
    skip_text(r);  // a cut text ends its record
  } else if (r.current_character == kQuote) {
    read_char(r);  // the ";" or the line end after the text
  }
}

// True when the current character ends a plain value: a ";" that is not
// doubled, a line end or the end of the input.
bool ends_value(const SylkReader& r) {
  int c = r.current_character;
  return at_line_end(c) || (c == kFieldStart && peek_char(r) != kFieldStart);
}

// A "K" value longer than a cell, from `start` in the input, the first
// kCellChars characters having been read. When it is a number it is rounded
// into the field text, and reading goes on after it: true. Notes whether
// the whole value is a number.
bool round_long_number(SylkReader& r, std::size_t start) {
  std::size_t end = start;
  while (end < r.input.size() &&
         std::string_view("0123456789+-.Ee").find(r.input[end]) !=
             std::string_view::npos) {
    ++end;
  }
  int after = byte_at(r.input, end);
  bool ended = at_line_end(after) || (after == kFieldStart &&
                                      byte_at(r.input, end + 1) != kFieldStart);
  std::string_view value = r.input.substr(start, end - start);
  r.field_is_number = ended && sylk::is_number(value);
  if (!r.field_is_number) return false;
  std::string rounded = sylk::round_to_fit(value, kCellChars);
  if (rounded.empty()) return false;  // its exponent alone does not fit
  rounded.copy(r.field_text, rounded.size());
  r.field_text[rounded.size()] = '\0';
  r.field_length = static_cast<int>(rounded.size());
  r.read_position = end;
  read_char(r);
  return true;
}

// A plain value, starting with the current character; a ";;" in it is one
// ";". For a "K" value (`k_value`) it notes whether the value is a number,
// and a number too long for a cell is rounded to fit.
void read_plain(SylkReader& r, bool k_value) {
  std::size_t start = r.read_position - 1;  // where a non-empty value starts
  int n = 0;
  while (!ends_value(r) && n < kCellChars) {
    if (r.current_character == kFieldStart) read_char(r);
    r.field_text[n++] = static_cast<char>(r.current_character);
    read_char(r);
  }
  r.field_text[n] = '\0';
  r.field_length = n;
  if (ends_value(r)) {
    r.field_is_number =
        k_value && sylk::is_number(std::string_view(r.field_text, n));
    return;
  }
  r.field_is_number = false;
  if (k_value && round_long_number(r, start)) return;
  // The current character is the first after the cut.
  keep_whole_characters(r, r.read_position - 1);
  skip_line(r);  // a value cut at 21 characters ends its record
}

// Reads the current field's value into the field text; the field letter has
// been read.
void read_field(SylkReader& r, bool k_value) {
  if (read_char(r) == kQuote) {
    read_text(r);
  } else {
    read_plain(r, k_value);
  }
}

// Leading blanks and tabs, an optional sign, then digits; held to the range
// -32768 to 32767, so that a huge number never wraps round to a small one.
int read_number(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  bool negative = p < end && *p == '-';
  if (p < end && (*p == '+' || *p == '-')) ++p;
  long value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > -static_cast<long>(kNumberMin)) value = -kNumberMin;
  }
  if (negative) return static_cast<int>(-value);
  return static_cast<int>(value > kNumberMax ? kNumberMax : value);
}

int clamp_count(int n) {
  return n < 1 ? 1 : (n > kMaxColumns ? kMaxColumns : n);
}

// The record letter has been read. A ";" after it opens the first field,
// whose letter is read: true. A record letter not followed by ";" holds no
// fields, and the next character starts the next record.
bool begin_fields(SylkReader& r) {
  if (read_char(r) != kFieldStart) return false;
  r.field_letter = read_char(r);
  return true;
}

// True while the record holds another field; its letter is the field
// letter. A ";" that ends the line opens no field.
bool at_field(SylkReader& r) {
  if (r.end_of_record) return false;
  if (at_line_end(r.field_letter)) {
    end_record(r);
    return false;
  }
  return true;
}

// After a field's value: a ";" opens the next field, anything else ends the
// record.
void next_field(SylkReader& r) {
  if (r.current_character == kFieldStart) {
    r.field_letter = read_char(r);
  } else {
    end_record(r);
  }
}

// The bounds record: X and Y give the column and row counts.
void read_b_record(SylkReader& r) {
  if (!begin_fields(r)) return;
  while (at_field(r)) {
    read_field(r, false);
    switch (r.field_letter) {
      case 'X':
        r.column_count = clamp_count(read_number(r.field_text));
        break;
      case 'Y':
        r.row_count = clamp_count(read_number(r.field_text));
        break;
      default:
        break;  // read and dropped
    }
    next_field(r);
  }
}

// Sets the current column or row from an X or Y field, and raises the
// largest one seen when it lies within the table.
void set_position(int* position, int* largest, int limit, int n) {
  *position = n < 1 ? 1 : n;
  if (*position <= limit && *position > *largest) *largest = *position;
}

// A "K" takes the column and row of the fields before it, carried over from
// earlier records when its own record has none.
void store_value(SylkReader& r) {
  if (r.field_length == 0 || r.current_column < 1 ||
      r.current_column > kMaxColumns || r.current_row < 1 ||
      r.current_row > kMaxRows) {
    return;
  }
  // A cell that takes no texts keeps only numbers: TRUE, #N/A and the like
  // are not stored there, as a text is not.
  if (!r.field_is_number && !text_is_taken(r)) return;
  Cell& cell = r.cells[r.current_column - 1][r.current_row - 1];
  std::char_traits<char>::copy(cell.text, r.field_text, sizeof cell.text);
}

// The fields of a cell record, from the field whose letter is the field
// letter on: X and Y set the position, K the value.
void read_c_fields(SylkReader& r) {
  while (at_field(r)) {
    read_field(r, r.field_letter == 'K');
    switch (r.field_letter) {
      case 'K':
        store_value(r);
        break;
      case 'X':
        set_position(&r.current_column, &r.largest_column, kMaxColumns,
                     read_number(r.field_text));
        break;
      case 'Y':
        set_position(&r.current_row, &r.largest_row, kMaxRows,
                     read_number(r.field_text));
        break;
      default:
        break;  // read and dropped
    }
    next_field(r);
  }
}

// The cell record.
void read_c_record(SylkReader& r) {
  if (begin_fields(r)) read_c_fields(r);
}

// The field text takes the value that the quick reading passed over last,
// as reading it would have left it.
void take_passed_value(SylkReader& r) {
  if (r.passed_value.data() == nullptr) return;
  r.passed_value.copy(r.field_text, r.passed_value.size());
  r.field_text[r.passed_value.size()] = '\0';
  r.field_length = static_cast<int>(r.passed_value.size());
  r.passed_value = std::string_view();
}

bool within_table(int column, int row) {
  return column >= 1 && column <= kMaxColumns && row >= 1 && row <= kMaxRows;
}

// The position that read_number gives an X or Y value, for the values that
// spreadsheets write: one or two digits are figured at once, and a value
// that begins with three digits, the first not 0, lies beyond the table
// whatever follows, which is all that matters of it. Others are read.
inline int quick_position(std::string_view text) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t n = text.size();
  if (n >= 3 && text[0] != '0' && digit(text[0]) && digit(text[1]) &&
      digit(text[2])) {
    return kBeyondTable;
  }
  if (n == 1 && digit(text[0])) return text[0] - '0';
  if (n == 2 && digit(text[0]) && digit(text[1])) {
    return (text[0] - '0') * 10 + (text[1] - '0');
  }
  return read_number(text);
}

// The number of zero bits below the lowest set bit of `marks`, not 0.
std::ptrdiff_t count_zeros(std::uint64_t marks) {
  return __builtin_ctzll(marks);
}

// Reads the fields of a C record on local pointers, from the field letter
// at `letter` on, as read_c_fields would, while they are plain values of at
// most a cell's length with no ";;". Each value that is not stored is passed
// over without being parsed: a K value outside the table, a field that is
// dropped. Returns where it stopped: the byte that ends the record (a line
// end, or the end of the input) with `*whole` set, or else the letter of
// the first field it does not take so (a text, a long value, a K value
// inside the table).
const char* pass_c_fields(SylkReader& r, sylk::InputMarks& marks,
                          const char* letter, bool* whole) {
  const char* const end = r.input.data() + r.input.size();
  *whole = true;
  for (;;) {
    // A ";" that ends the line opens no field.
    if (letter == end || asc::is_line_end_byte(*letter)) return letter;
    const char* const value = letter + 1;
    const char* const stop = marks.next_stop(value);
    bool plain =
        stop - value <= kCellChars && (value == end || *value != kQuote) &&
        !(end - stop >= 2 && stop[0] == kFieldStart && stop[1] == kFieldStart);
    bool stored = *letter == 'K' && stop > value &&
                  within_table(r.current_column, r.current_row);
    if (!plain || stored) {
      *whole = false;
      return letter;
    }
    std::string_view text(value, static_cast<std::size_t>(stop - value));
    if (*letter == 'X' || *letter == 'Y') {
      bool x = *letter == 'X';
      set_position(x ? &r.current_column : &r.current_row,
                   x ? &r.largest_column : &r.largest_row,
                   x ? kMaxColumns : kMaxRows, quick_position(text));
    }
    r.passed_value = text;
    if (stop == end || *stop != kFieldStart) return stop;
    letter = stop + 1;
  }
}

// The K value passed over last, which may be stored, read as read_c_fields
// reads it.
void store_passed_k_value(SylkReader& r) {
  std::string_view value = r.passed_value;
  take_passed_value(r);
  r.field_is_number = sylk::is_number(value);
  store_value(r);
}

// The plain K value that ends a C record, its position set.
inline void pass_k_value(SylkReader& r, std::string_view value) {
  r.passed_value = value;
  if (!value.empty() && within_table(r.current_column, r.current_row)) {
    store_passed_k_value(r);
  }
}

// The position that read_number gives the `n` bytes at `p`, as
// quick_position figures it, when they are one or two digits or begin with
// three digits, the first not 0; else -1. The four bytes at `p` lie in the
// input. They are looked at together: a digit is a byte whose high half
// turns 0 with "0" taken away, and stays so with 6 added.
inline int short_position(const char* p, std::ptrdiff_t n) {
  auto byte = [p](int i) {
    return std::uint32_t{static_cast<unsigned char>(p[i])} << (8 * i);
  };
  // Each byte's value as a digit.
  std::uint32_t figures = (byte(0) | byte(1) | byte(2) | byte(3)) ^ 0x30303030u;
  std::uint32_t no_digits = (figures | (figures + 0x06060606u)) & 0xF0F0F0F0u;
  std::uint32_t first = figures & 0xFF;
  if (n >= 3) {
    return (no_digits & 0xF0F0F0u) == 0 && first != 0 ? kBeyondTable : -1;
  }
  if (n == 1) return (no_digits & 0xF0u) == 0 ? static_cast<int>(first) : -1;
  return (no_digits & 0xF0F0u) == 0
             ? static_cast<int>(first * 10 + ((figures >> 8) & 0xFF))
             : -1;
}

// The carried position and the largest column and row named, as the quick
// reading of many records keeps them.
struct Place {
  int column;
  int row;
  int largest_column;
  int largest_row;
};

// The C record of a number cell in the shape spreadsheets write most,
// "Y<row>;X<column>;K<value>" from `fields` (after "C;") to its line end,
// the row and the column such as short_position figures, the value plain
// and short. `stops` holds the places of ";", CR and LF from `fields` on.
// Sets the position as read_c_fields would and gives the value: true. Any
// other record changes nothing: false.
inline bool read_yxk_record(std::uint64_t stops, const char* fields,
                            Place* place, std::string_view* value) {
  std::uint64_t rest = stops & (stops - 1);
  std::uint64_t last = rest & (rest - 1);
  if (last == 0) return false;  // fewer than three stops
  // The places of the stops after the row, the column and the value; the
  // lengths wrap round to large numbers where a field would be empty.
  unsigned x_stop = static_cast<unsigned>(count_zeros(stops));
  unsigned k_stop = static_cast<unsigned>(count_zeros(rest));
  unsigned end = static_cast<unsigned>(count_zeros(last));
  unsigned y_length = x_stop - 1;
  unsigned x_length = k_stop - x_stop - 2;
  unsigned k_length = end - k_stop - 2;
  if (y_length - 1 >= kCellChars || x_length - 1 >= kCellChars ||
      k_length > kCellChars || fields[0] != 'Y' ||
      fields[x_stop] != kFieldStart || fields[x_stop + 1] != 'X' ||
      fields[k_stop] != kFieldStart || fields[k_stop + 1] != 'K' ||
      fields[end] == kFieldStart ||
      (k_length > 0 && fields[k_stop + 2] == kQuote)) {
    return false;
  }
  int row = short_position(fields + 1, y_length);
  int column = short_position(fields + x_stop + 2, x_length);
  if (row < 0 || column < 0) return false;
  set_position(&place->row, &place->largest_row, kMaxRows, row);
  set_position(&place->column, &place->largest_column, kMaxColumns, column);
  *value = std::string_view(fields + k_stop + 2, k_length);
  return true;
}

// Stores the K value `value` (not empty, of at most a cell's length) at the
// place within the table, as store_value would once the value is read. The
// value stays the one passed over last, so that the field text takes it
// when anything else reads.
inline void store_quickly(SylkReader& r, const Place& place,
                          std::string_view value) {
  if (!takes_text(place.column, place.row) && !sylk::is_number(value)) return;
  char* text = r.cells[place.column - 1][place.row - 1].text;
  for (std::size_t i = 0; i < value.size(); ++i) text[i] = value[i];
  text[value.size()] = '\0';
}

// Why the quick reading of a run of C records stopped.
enum class RunStop {
  kOther,     // at a record line that it does not take
  kSearch,    // at a record it took whose next record line lies beyond the
              // bytes marked near it
  kRunEnded,  // at a record line beyond the run
};

// Reads C records of that shape, and C records without fields, one after
// another within `run`, from the record line at `p` on, the position held
// in local variables. Each ends at its line end, so that the next record
// line is the first after its letter: searching from there does not wait
// for the record to be read. Kept out of line, so that its loop has the
// registers to itself.
__attribute__((noinline)) const char* pass_yxk_run(
    SylkReader& r, const sylk::InputMarks::Run& run, const char* p,
    RunStop* why) {
  const char* const end = r.input.data() + r.input.size();
  Place place = {r.current_column, r.current_row, r.largest_column,
                 r.largest_row};
  std::string_view passed = r.passed_value;
  *why = RunStop::kOther;
  while (end - p >= 2 && p[0] == 'C') {
    std::uint64_t stops;
    std::uint64_t starts;
    if (!run.near(p, &stops, &starts)) {
      *why = RunStop::kRunEnded;
      break;
    }
    if (p[1] == kFieldStart) {
      if (!read_yxk_record(stops >> 2, p + 2, &place, &passed)) break;
      if (!passed.empty() && within_table(place.column, place.row)) {
        store_quickly(r, place, passed);
      }
    } else if (!asc::is_line_end_byte(p[1])) {
      break;
    }
    // A C record without fields changes nothing: the line end after its
    // letter goes with it, and the next record begins after that, at a
    // record line or a blank line passed over.
    starts >>= 1;
    if (starts == 0) {
      *why = RunStop::kSearch;
      break;
    }
    p += 1 + count_zeros(starts);
  }
  r.current_column = place.column;
  r.current_row = place.row;
  r.largest_column = place.largest_column;
  r.largest_row = place.largest_row;
  r.passed_value = passed;
  return p;
}

// Reads C records of that shape one after another from the record line at
// `p` on, run after run. Returns the first record line it does not take.
const char* pass_yxk_records(SylkReader& r, sylk::InputMarks& marks,
                             const char* p) {
  const char* const end = r.input.data() + r.input.size();
  while (end - p >= 2) {
    RunStop why;
    p = pass_yxk_run(r, marks.run_at(p), p, &why);
    if (why == RunStop::kOther) break;
    if (why != RunStop::kRunEnded) p = marks.next_record_line(p + 1);
  }
  return p;
}

// The C record that spreadsheets write for a number cell: an optional Y and
// an optional X, each a plain value, then a K whose value is plain, short
// and the record's last, all within one window of the input. Reads it from
// `fields` (after "C;") as read_c_fields would, taking the places of its
// stops from the window at once, and returns the line end after it; returns
// null, having changed nothing, for any other record. Outside the table the
// K value is passed over without being parsed.
const char* pass_common_c_record(SylkReader& r, sylk::InputMarks& marks,
                                 const char* fields) {
  const char* const end = r.input.data() + r.input.size();
  std::uint64_t stops = marks.stops_from(fields);
  // The value of the field at `letter`, up to the next stop.
  const char* letter = fields;
  auto next_value = [&](const char** stop) {
    if (stops == 0) return false;
    *stop = fields + count_zeros(stops);
    stops &= stops - 1;
    return *stop - (letter + 1) <= kCellChars &&
           (*stop == letter + 1 || letter[1] != kQuote);
  };
  const char* stop = nullptr;
  int y = 0;
  int x = 0;
  bool has_y = letter < end && *letter == 'Y';
  if (has_y) {
    if (!next_value(&stop) || *stop != kFieldStart) return nullptr;
    y = quick_position(std::string_view(letter + 1, stop - letter - 1));
    letter = stop + 1;
  }
  bool has_x = letter < end && *letter == 'X';
  if (has_x) {
    if (!next_value(&stop) || *stop != kFieldStart) return nullptr;
    x = quick_position(std::string_view(letter + 1, stop - letter - 1));
    letter = stop + 1;
  }
  if (letter >= end || *letter != 'K' || !next_value(&stop) ||
      *stop == kFieldStart) {
    return nullptr;
  }
  if (has_y) set_position(&r.current_row, &r.largest_row, kMaxRows, y);
  if (has_x) {
    set_position(&r.current_column, &r.largest_column, kMaxColumns, x);
  }
  pass_k_value(r, std::string_view(letter + 1, stop - letter - 1));
  return stop;
}

// Reads, from the read position on, the records that need nothing of the
// record loop: blank lines, records that are passed over whole, and C
// records, whose plain fields are read on local pointers (pass_c_fields)
// and whose other fields are read one by one. Stops with the read position
// at the first B or E record, or at the end of the input.
void read_records_quickly(SylkReader& r, sylk::InputMarks& marks) {
  const char* const begin = r.input.data();
  const char* const end = begin + r.input.size();
  const char* p = begin + r.read_position;
  while (p < end && *p != 'B' && *p != 'E') {
    if (*p != 'C') {
      // A blank line is no record, nor is the line end of a record; a record
      // other than B, C or E is passed over whole, and so is every such
      // record on the lines after it.
      p = marks.next_record_line(p + 1);
      continue;
    }
    if (end - p < 2) {
      p = end;
      break;
    }
    if (const char* next = pass_yxk_records(r, marks, p); next != p) {
      p = next;
      continue;
    }
    if (p[1] != kFieldStart) {
      p += 2;  // no fields: the byte after the letter goes with it
      continue;
    }
    // A record read quickly ends at its line end.
    if (pass_common_c_record(r, marks, p + 2)) {
      p = marks.next_record_line(p + 1);
      continue;
    }
    bool whole;
    const char* stop = pass_c_fields(r, marks, p + 2, &whole);
    if (whole) {
      p = marks.next_record_line(p + 1);
      continue;
    }
    // The rest of the record is read field by field.
    take_passed_value(r);
    r.read_position = static_cast<std::size_t>(stop - begin) + 1;
    r.record_type = 'C';
    r.end_of_record = false;
    r.current_character = r.field_letter = static_cast<unsigned char>(*stop);
    read_c_fields(r);
    p = begin + r.read_position;
  }
  r.read_position = static_cast<std::size_t>(p - begin);
}

const char* text(const SylkReader& r, int column, int row) {
  return r.cells[column - 1][row - 1].text;
}

asc::Text write_table(const SylkReader& r) {
  // Without a "B" record the table spans the cells that were named.
  int columns = r.column_count != 0 ? r.column_count : r.largest_column;
  int rows = r.row_count != 0 ? r.row_count : r.largest_row;
  asc::Writer out;
  for (int row = 1; row <= rows; ++row) {
    if (columns >= 1) out.put(text(r, 1, row));
    if (row == 1) {
      // The title is the first two cells, a blank between them; the other
      // cells of row 1 can hold only numbers and are not written.
      if (columns >= 2) {
        out.put(' ');
        out.put(text(r, 2, 1));
      }
      out.separator();
    } else {
      // On the label line, a text in column 1 runs into the label of
      // column 2; on a data line every column is a field.
      int first_separated = row == 2 ? 3 : 2;
      if (row == 2 && columns >= 2) out.put(text(r, 2, 2));
      for (int column = first_separated; column <= columns; ++column) {
        out.separator();
        out.put(text(r, column, row));
      }
    }
    out.end_line();
  }
  return out.finish_text();
}

asc::Conversion convert_text(std::string_view input, bool one_byte_each) {
  auto reader = std::make_unique<SylkReader>();
  SylkReader& r = *reader;
  r.input = input;
  r.one_byte_each = one_byte_each;
  // One byte-order mark before the header is passed over.
  r.read_position = asc::byte_order_mark_length(input);
  for (char expected : {'I', 'D', ';', 'P'}) {
    if (read_char(r) != expected) return {asc::Refusal::kNoSylkHeader, {}};
  }
  r.lf_breaks_texts = asc::line_ends_with_crlf(input, r.read_position);
  skip_line(r);  // the rest of the header is not looked at
  // The places the quick reading searches for, kept over the whole text.
  auto marks = std::make_unique<sylk::InputMarks>(input.data(),
                                                  input.data() + input.size());
  while (!r.end_seen) {
    read_records_quickly(r, *marks);
    r.record_type = read_char(r);
    if (r.record_type == kEnd) break;
    take_passed_value(r);
    r.end_of_record = false;
    switch (r.record_type) {
      case 'B':
        read_b_record(r);
        break;
      case 'C':
        read_c_record(r);
        break;
      case 'E':
        r.end_seen = true;
        break;
      default:
        // Other records are passed over. A blank line is no record: its
        // line end is the record type, and only that line end goes.
        skip_line(r);
        break;
    }
  }
  return {asc::Refusal::kNone, write_table(r)};
}

}  // namespace

asc::Conversion sylk_conversion(std::string_view input) {
  return convert_text(input, false);
}

asc::Conversion sylk_conversion_one_byte_each(std::string_view input) {
  return convert_text(input, true);
}

std::string convert_sylk(std::string_view input) {
  return sylk_conversion(input).text.str();
}
