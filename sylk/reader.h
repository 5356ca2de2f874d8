// The state of one conversion of a SYLK text and the rules of the fields of
// C records. The field-by-field reading reads every record; the quick
// reading, while the row lies outside the table, passes over the lines up to
// the next candidate (sylk/candidates.h) and reads the rest field by field.
#ifndef SYLK_READER_H_
#define SYLK_READER_H_

#include <cstddef>
#include <string_view>

#include "asc/asc.h"

namespace sylk {

constexpr int kEnd = -1;        // read_char's value at the end of the input
constexpr int kCellChars = 21;  // a cell keeps at most this many characters
constexpr int kMaxColumns = asc::kMaxColumns;
constexpr int kMaxRows = 2 + asc::kMaxSylkDataLines;  // title, labels, data
constexpr int kFieldStart = ';';
constexpr int kQuote = '"';

// A cell holds the bytes of its text, as many as its length in the reader
// says; a length of 0 is an empty cell.
struct Cell {
  char text[kCellChars];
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
  bool field_is_number = false;  // the whole value of a "K" field is one
  // [column - 1][row - 1]. Only the first `cell_lengths` bytes of a cell
  // are ever read, so the cells need no clearing: a reader made with `new
  // SylkReader` (not value-initialised) leaves them as they are, and a
  // small table touches only the memory of the few cells it stores.
  unsigned char cell_lengths[kMaxColumns][kMaxRows] = {};
  Cell cells[kMaxColumns][kMaxRows];
};

inline bool within_table(int column, int row) {
  return column >= 1 && column <= kMaxColumns && row >= 1 && row <= kMaxRows;
}

// Sets the current column or row `*position` from the value `n` of an X or
// Y field, and raises the largest one seen when it lies within the table.
inline void set_position(int* position, int* largest, int limit, int n) {
  *position = n < 1 ? 1 : n;
  if (*position <= limit && *position > *largest) *largest = *position;
}

// The number of an X or Y value (or of a bounds record): leading blanks and
// tabs, an optional sign, then digits up to the first byte that is no
// digit; held to the range -32768 to 32767, so that a huge number never
// wraps round to a small one.
int read_number(std::string_view text);

// Stores the K value `value` (`is_number` when the whole value is a number)
// in the cell at `column` and `row`: not an empty value, nor one outside the
// table, nor one that is no number in a cell that takes no texts. REQUIRES:
// `value` holds at most kCellChars bytes.
void store_value(SylkReader& r, int column, int row, std::string_view value,
                 bool is_number);

// The two ways of reading a SYLK text. Both give the same table for every
// input; tests force the field-by-field one to hold the quick one to it.
enum class Reading { kQuick, kFieldByField };

// The conversion of sylk_conversion of a text in the form `form`, with C
// records read as `reading` says.
asc::Conversion sylk_conversion(
    std::string_view input, Reading reading,
    asc::TextForm form = asc::TextForm::kAsItStands);

}  // namespace sylk

#endif  // SYLK_READER_H_
