#include "dif/dif.h"

#include <algorithm>

#include "asc/asc.h"
#include "asc/line_end.h"

namespace {

constexpr int kMaxColumns = asc::kMaxColumns;
// With LABEL items every tuple is a data line.
constexpr int kMaxTuples = asc::kMaxDifDataLines;
constexpr int kNumberMax = 65535;  // dif_read_number holds at this
// The label line starts at column 2: column 1 has no label field.
constexpr int kFirstLabelledVector = 2;
// The "0," that opens the number line of a VECTORS or TUPLES item.
constexpr int kCountLineLead = 2;
// A line that begins with it ends the data section.
constexpr char kEndMarker = asc::kEndByte;
constexpr char kSpecialSign = '-';  // a type line "-1,0": BOT or EOD
constexpr std::string_view kEndOfData = "EOD";

// The state of one conversion. The read position walks through `text`; the
// output grows apart from it.
struct DifReader {
  // The input up to its end markers. The first end marker is the end of the
  // input. When the input's last "D" ends its line (normally the "D" of the
  // final EOD), the second sits just after that line end, so nothing after
  // that line is ever read; without such a "D" the two are one.
  std::string_view text;
  // The start of the first line after the DATA item that ends the data: the
  // EOD line, a line beginning with 0x1A, or the end of the text.
  std::size_t end_of_data = 0;
  std::size_t read_position = 0;
  asc::Writer output;  // the write position is its end
  int row_number = 0;
  int column_number = 0;  // not set for the first tuple
  int vector_count = 0;
  int tuple_count = 0;
  bool labels_present = false;
};

// The start of the line after the one that holds `pos`, or the text's end.
std::size_t next_line(std::string_view text, std::size_t pos) {
  std::size_t end = asc::find_line_end(text, pos);
  return end + asc::line_end_length(text, end);
}

int saturating_add(int count, int n) { return std::min(count + n, kNumberMax); }

void set_end_markers(DifReader& r, std::string_view input) {
  std::size_t second_end_marker = input.size();
  std::size_t last_d = input.rfind('D');
  // A "D" inside a line (a text cut before its EOD, a string after it) is
  // no EOD, and cuts nothing.
  if (last_d != std::string_view::npos &&
      asc::find_line_end(input, last_d) == last_d + 1) {
    second_end_marker = next_line(input, last_d);
  }
  r.text = input.substr(0, second_end_marker);
  r.end_of_data = r.text.size();
}

bool line_begins_with(const DifReader& r, std::size_t pos, char c) {
  return pos < r.text.size() && r.text[pos] == c;
}

// Moves the read position past the next line end, however long the line.
void dif_skip_line(DifReader& r) {
  r.read_position = next_line(r.text, r.read_position);
}

// Passes over one byte that opens a field (a quote, the "," after a type);
// a line end or the end of the text is never passed over this way.
void skip_byte(DifReader& r) {
  std::size_t pos = r.read_position;
  if (pos < r.text.size() && !asc::is_line_end_byte(r.text[pos])) {
    ++r.read_position;
  }
}

// Looks at the read position, then at the first byte of each following
// line, for `wanted`; a line beginning with `stop` ends the search first.
// For `stop` kEndMarker, a line that begins with an end marker (or a 0x1A
// byte) ends it, and so does the end of the data once it is known (the EOD
// line). The end of the text ends every search. On failure the read
// position goes back to where the search began.
bool dif_find_line(DifReader& r, char wanted, char stop) {
  std::size_t pos = r.read_position;
  while (pos < r.text.size()) {
    bool stopped = stop == kEndMarker
                       ? pos >= r.end_of_data || r.text[pos] == kEndMarker
                       : r.text[pos] == stop;
    if (stopped) return false;
    if (r.text[pos] == wanted) {
      r.read_position = pos;
      return true;
    }
    pos = next_line(r.text, pos);
  }
  return false;
}

// Copies bytes to the output up to `terminator` or the end of the line,
// whichever comes first; neither is copied, and the read position is left
// on it. With kCr it copies the rest of the line, whatever its line end.
void dif_copy_until(DifReader& r, char terminator) {
  std::size_t start = r.read_position;
  std::size_t pos = start;
  while (pos < r.text.size() && r.text[pos] != terminator &&
         !asc::is_line_end_byte(r.text[pos])) {
    ++pos;
  }
  r.output.put(r.text.substr(start, pos - start));
  r.read_position = pos;
}

// An unsigned decimal number at the read position, held at 65,535; no
// digits give 0. The first byte that is not a digit is left unread.
int dif_read_number(DifReader& r) {
  int value = 0;
  while (r.read_position < r.text.size() && r.text[r.read_position] >= '0' &&
         r.text[r.read_position] <= '9') {
    value = std::min(value * 10 + (r.text[r.read_position] - '0'), kNumberMax);
    ++r.read_position;
  }
  return value;
}

// A string between its opening byte (normally a quote) and its closing
// quote, written between double quotes. An unclosed string ends with its
// line, so no field ever holds a line end.
void write_quoted_string(DifReader& r) {
  skip_byte(r);
  r.output.put(asc::kQuote);
  dif_copy_until(r, asc::kQuote);
  r.output.put(asc::kQuote);
}

// The title is the string of the TABLE item, its third line. The read
// position stays on the title's closing quote, where the searches begin.
void dif_write_title(DifReader& r) {
  dif_skip_line(r);  // TABLE
  dif_skip_line(r);  // 0,1
  write_quoted_string(r);
  r.output.separator();
  r.output.end_line();
}

// The number of the first item whose topic begins with `letter`, ahead of
// any line beginning with "D". When there is none the number is read from
// the line after the title, normally a topic line, which gives 0.
int read_count(DifReader& r, char letter) {
  std::size_t remembered = r.read_position;
  dif_find_line(r, letter, 'D');
  dif_skip_line(r);
  for (int i = 0; i < kCountLineLead; ++i) skip_byte(r);
  int count = dif_read_number(r);
  r.read_position = remembered;
  return count;
}

void dif_read_vectors(DifReader& r) { r.vector_count = read_count(r, 'V'); }
void dif_read_tuples(DifReader& r) { r.tuple_count = read_count(r, 'T'); }

// The label line from the LABEL items ahead of the first line beginning
// with "D": the labels of vectors 2 and up in vector order, an empty field
// for each vector number passed without a LABEL item.
void dif_write_labels(DifReader& r) {
  r.labels_present = false;
  int next_vector = kFirstLabelledVector;
  bool label_found = false;
  bool label_written = false;
  while (dif_find_line(r, 'L', 'D')) {
    label_found = true;
    dif_skip_line(r);  // LABEL
    int n = dif_read_number(r);
    // An item whose vector is behind the next one expected (repeated, out
    // of order, 0, or any for vector 1, which has no label field) or beyond
    // the last column is passed over; the search goes on from its number
    // line.
    if (n < next_vector || n > kMaxColumns) continue;
    for (; next_vector < n; ++next_vector) r.output.separator();
    dif_skip_line(r);  // to the string line
    write_quoted_string(r);
    r.output.separator();
    ++next_vector;
    label_written = true;
  }
  if (!label_found) return;  // no LABEL item: the first tuple gives the labels
  r.labels_present = true;
  if (label_written) r.output.drop_separator();
  r.output.end_line();
}

// A value position holds a special when its type line begins with "-" (the
// "-1,0" of a BOT or EOD) or when the data have ended there: the tuple has
// ended.
bool holds_special(const DifReader& r, std::size_t pos) {
  return pos >= r.end_of_data || r.text[pos] == kSpecialSign;
}

// Finds where the data end, from the DATA line at the read position on: at
// a line beginning with 0x1A, or at the EOD line of a special "-1,0". EOD is
// known by its whole word, since a lone "E" also begins the ERROR indicator
// of a value, and only after a special, since a string may begin with it.
void mark_end_of_data(DifReader& r) {
  std::size_t previous = r.read_position;
  std::size_t pos = next_line(r.text, previous);
  while (pos < r.text.size() && r.text[pos] != kEndMarker &&
         !(r.text[previous] == kSpecialSign &&
           r.text.compare(pos, kEndOfData.size(), kEndOfData) == 0)) {
    previous = pos;
    pos = next_line(r.text, pos);
  }
  r.end_of_data = pos;
}

// Some producers write the number of rows as the vector count and the
// number of columns as the tuple count. When the two counts differ and each
// matches the other's measure of the data (the BOT lines before the end of
// the data, the values of the first tuple), they are swapped. The read
// position is on the DATA line.
void swap_counts_written_the_other_way(DifReader& r) {
  int tuples = 0;
  int first_tuple_values = 0;
  std::size_t first_bot = r.end_of_data;
  for (std::size_t pos = r.read_position; pos < r.end_of_data;
       pos = next_line(r.text, pos)) {
    if (r.text[pos] != 'B') continue;
    tuples = saturating_add(tuples, 1);
    if (first_bot == r.end_of_data) first_bot = pos;
  }
  if (first_bot != r.end_of_data) {
    std::size_t pos = next_line(r.text, first_bot);
    while (!holds_special(r, pos)) {
      first_tuple_values = saturating_add(first_tuple_values, 1);
      pos = next_line(r.text, next_line(r.text, pos));
    }
  }
  if (r.vector_count != r.tuple_count && r.vector_count == tuples &&
      r.tuple_count == first_tuple_values) {
    std::swap(r.vector_count, r.tuple_count);
  }
}

// A number (type 0) is written as its text stands when its indicator line
// begins with "V"; NA, ERROR, TRUE and FALSE give an empty field.
void emit_number(DifReader& r) {
  std::size_t number_text = r.read_position;
  dif_skip_line(r);
  if (r.read_position < r.end_of_data &&
      line_begins_with(r, r.read_position, 'V')) {
    r.read_position = number_text;
    dif_copy_until(r, asc::kCr);
    dif_skip_line(r);
  }
  dif_skip_line(r);
}

// A string is taken in the first tuple and in column 1, elsewhere it gives
// an empty field. A string line without its opening quote is taken to its
// end; a string line missing at the end of the data gives an empty field.
void emit_string(DifReader& r) {
  dif_skip_line(r);  // the type line
  if (r.row_number != 1 && r.column_number != 1) {
    dif_skip_line(r);
    return;
  }
  if (r.read_position >= r.end_of_data) return;
  if (line_begins_with(r, r.read_position, asc::kQuote)) {
    write_quoted_string(r);
  } else {
    r.output.put(asc::kQuote);
    dif_copy_until(r, asc::kCr);
    r.output.put(asc::kQuote);
  }
  dif_skip_line(r);
}

// Converts the value at the read position and writes it, or nothing for an
// empty field. A special is left where it is, for the search of the next
// BOT, so every further value of a tuple that ends early is empty.
void dif_emit_value(DifReader& r) {
  if (holds_special(r, r.read_position)) return;
  int type = dif_read_number(r);
  skip_byte(r);  // the byte after the digits, normally the ","
  if (type == 0) {
    emit_number(r);
  } else {
    emit_string(r);  // a type of any size above 0 is a string
  }
}

// Writes `count` values as one line; the separator after the last is taken
// back.
void write_values(DifReader& r, int count, bool count_columns) {
  for (int i = 0; i < count; ++i) {
    dif_emit_value(r);
    r.output.separator();
    if (count_columns) ++r.column_number;
  }
  if (count > 0) r.output.drop_separator();
  r.output.end_line();
}

// The data lines: one per tuple, each with exactly the vector count of
// fields. Fails when no DATA item, or no first BOT, is found.
bool dif_write_rows(DifReader& r) {
  if (!dif_find_line(r, 'D', kEndMarker)) return false;
  mark_end_of_data(r);
  swap_counts_written_the_other_way(r);
  // A count of 0 gives a table without data lines.
  if (r.vector_count == 0 || r.tuple_count == 0) return true;
  r.vector_count = std::min(r.vector_count, kMaxColumns);
  r.tuple_count = std::min(r.tuple_count, kMaxTuples);
  if (!dif_find_line(r, 'B', kEndMarker)) return false;

  r.row_number = 1;
  dif_skip_line(r);  // BOT
  int values = r.vector_count;
  if (!r.labels_present) {
    // Without LABEL items the first tuple is the label line, and its first
    // value, which would stand over column 1, is dropped.
    if (!holds_special(r, r.read_position)) {
      dif_skip_line(r);
      dif_skip_line(r);
    }
    --values;
  }
  write_values(r, values, false);

  for (int row = 2; row <= r.tuple_count; ++row) {
    dif_skip_line(r);
    // The rows end with the data: no BOT ahead of the EOD line or an end
    // marker ends the table with the lines written so far.
    if (!dif_find_line(r, 'B', kEndMarker)) break;
    dif_skip_line(r);  // BOT
    r.row_number = row;
    r.column_number = 1;
    write_values(r, r.vector_count, true);
  }
  return true;
}

}  // namespace

std::string convert_dif(std::string_view input) {
  DifReader r;
  set_end_markers(r, input);
  dif_write_title(r);
  dif_read_vectors(r);
  dif_read_tuples(r);
  dif_write_labels(r);
  if (!dif_write_rows(r)) return std::string();
  return r.output.finish();
}
