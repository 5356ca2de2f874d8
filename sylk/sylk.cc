#include "sylk/sylk.h"

#include <memory>

#include "asc/asc.h"
#include "asc/line_end.h"

namespace {

constexpr int kEnd = -1;        // read_char's value at the end of the input
constexpr int kCellChars = 21;  // a cell keeps at most this many characters
constexpr int kMaxColumns = asc::kMaxColumns;
constexpr int kMaxRows = 2 + asc::kMaxSylkDataLines;  // title, labels, data
constexpr int kNumberMax = 32767;                     // read_number's range
constexpr int kNumberMin = -32768;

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
  int current_column = 0;
  int current_row = 0;
  int largest_column = 0;
  int largest_row = 0;
  int column_count = 0;  // from the "B" record; 0 when there is none
  int row_count = 0;
  char field_text[kCellChars + 1] = {};
  int field_length = 0;
  Cell cells[kMaxColumns][kMaxRows] = {};  // [column - 1][row - 1]
};

bool at_line_end(int c) { return c == kEnd || asc::is_line_end_byte(c); }

// The next input byte, 0 to 255, or kEnd once the input is used up.
int read_char(SylkReader& r) {
  if (r.read_position < r.input.size()) {
    r.current_character = static_cast<unsigned char>(r.input[r.read_position]);
    ++r.read_position;
  } else {
    r.current_character = kEnd;
  }
  return r.current_character;
}

int peek_char(const SylkReader& r) {
  return r.read_position < r.input.size()
             ? static_cast<unsigned char>(r.input[r.read_position])
             : kEnd;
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
bool text_is_taken(const SylkReader& r) {
  return r.current_column == 1 || r.current_row == 2 ||
         (r.current_column == 2 && r.current_row == 1);
}

// A text value; the opening quote is the current character.
void read_text(SylkReader& r) {
  r.field_length = 0;
  if (!text_is_taken(r)) {
    // The field text stays as it was; the rest of the line goes with it.
    skip_line(r);
    return;
  }
  int n = 0;
  bool cut = false;
  for (;;) {
    int c = read_char(r);
    if (at_line_end(c)) break;  // an unclosed quote ends with its line
    if (c == '"') {
      read_char(r);  // normally the ";" or the line end after the text
      break;
    }
    if (c == ';' && peek_char(r) == ';') read_char(r);  // ";;" is one ";"
    r.field_text[n++] = static_cast<char>(c);
    if (n == kCellChars) {
      read_char(r);
      cut = true;
      break;
    }
  }
  r.field_text[n] = '\0';
  r.field_length = n;
  if (cut) skip_line(r);  // a cut text ends its record
}

// A plain value, starting with the current character; it ends at ";" or at
// the end of its line.
void read_plain(SylkReader& r) {
  int n = 0;
  while (r.current_character != ';' && !at_line_end(r.current_character) &&
         n < kCellChars) {
    r.field_text[n++] = static_cast<char>(r.current_character);
    read_char(r);
  }
  r.field_text[n] = '\0';
  r.field_length = n;
  // A value cut at 21 characters ends its record.
  if (r.current_character != ';' && !at_line_end(r.current_character)) {
    skip_line(r);
  }
}

// Reads the current field's value into the field text; the field letter has
// been read.
void read_field(SylkReader& r) {
  if (read_char(r) == '"') {
    read_text(r);
  } else {
    read_plain(r);
  }
}

// Leading blanks and tabs, an optional sign, then digits; held to the range
// -32768 to 32767, so that a huge number never wraps round to a small one.
int read_number(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = *text == '-';
  if (*text == '+' || *text == '-') ++text;
  long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > -static_cast<long>(kNumberMin)) value = -kNumberMin;
  }
  if (negative) return static_cast<int>(-value);
  return static_cast<int>(value > kNumberMax ? kNumberMax : value);
}

int clamp_count(int n) {
  return n < 1 ? 1 : (n > kMaxColumns ? kMaxColumns : n);
}

void take_b_field(SylkReader& r, int letter) {
  switch (letter) {
    case 'X':
      r.column_count = clamp_count(read_number(r.field_text));
      break;
    case 'Y':
      r.row_count = clamp_count(read_number(r.field_text));
      break;
    default:
      break;
  }
}

// Sets the current column or row from an X or Y field, and raises the
// largest one seen when it lies within the table.
void set_position(int* position, int* largest, int limit, const char* text) {
  int n = read_number(text);
  *position = n < 1 ? 1 : n;
  if (*position <= limit && *position > *largest) *largest = *position;
}

void take_c_field(SylkReader& r, int letter) {
  switch (letter) {
    case 'K':
      // A "K" takes the column and row of the fields before it, carried
      // over from earlier records when its own record has none.
      if (r.field_length != 0 && r.current_column >= 1 &&
          r.current_column <= kMaxColumns && r.current_row >= 1 &&
          r.current_row <= kMaxRows) {
        Cell& cell = r.cells[r.current_column - 1][r.current_row - 1];
        std::char_traits<char>::copy(cell.text, r.field_text, sizeof cell.text);
      }
      break;
    case 'X':
      set_position(&r.current_column, &r.largest_column, kMaxColumns,
                   r.field_text);
      break;
    case 'Y':
      set_position(&r.current_row, &r.largest_row, kMaxRows, r.field_text);
      break;
    default:
      break;  // read and dropped
  }
}

// The fields of one record, the first field letter having been read.
void read_fields(SylkReader& r, void (*take_field)(SylkReader&, int)) {
  while (!r.end_of_record) {
    int letter = r.field_letter;
    if (at_line_end(letter)) {  // a ";" that ends the line opens no field
      end_record(r);
      break;
    }
    read_field(r);
    take_field(r, letter);
    if (r.current_character == ';') {
      r.field_letter = read_char(r);
    } else {
      end_record(r);
    }
  }
}

void read_b_fields(SylkReader& r) { read_fields(r, take_b_field); }
void read_c_fields(SylkReader& r) { read_fields(r, take_c_field); }

const char* text(const SylkReader& r, int column, int row) {
  return r.cells[column - 1][row - 1].text;
}

std::string write_table(const SylkReader& r) {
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
  return out.finish();
}

}  // namespace

std::string convert_sylk(std::string_view input) {
  auto reader = std::make_unique<SylkReader>();
  SylkReader& r = *reader;
  r.input = input;
  for (char expected : {'I', 'D', ';', 'P'}) {
    if (read_char(r) != expected) return std::string();
  }
  skip_line(r);  // the rest of the header is not looked at
  for (;;) {
    r.record_type = read_char(r);
    if (r.end_seen || r.record_type == kEnd) break;
    r.end_of_record = false;
    switch (r.record_type) {
      case 'B':
      case 'C':
        // A record letter not followed by ";" holds no fields: the next
        // character starts the next record.
        if (read_char(r) == ';') {
          r.field_letter = read_char(r);
          if (r.record_type == 'B') {
            read_b_fields(r);
          } else {
            read_c_fields(r);
          }
        }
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
  return write_table(r);
}
