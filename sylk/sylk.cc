#include "sylk/sylk.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "asc/asc.h"
#include "asc/bytes.h"
#include "asc/line_end.h"
#include "sylk/candidates.h"
#include "sylk/number.h"
#include "sylk/reader.h"

namespace sylk {
namespace {

constexpr int kNumberMax = 32767;  // read_number's range
constexpr int kNumberMin = -32768;
constexpr int kEscape = 0x1B;  // ESC blank ":" is a line break inside a text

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
    // The line end often comes next, as after a closing quote: it is looked
    // at before a search is set up.
    std::size_t end = r.read_position;
    if (end < r.input.size() && !asc::is_line_end_byte(r.input[end])) {
      end = asc::find_line_end(r.input, end);
    }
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

// Whether only blanks, tabs, line ends and end bytes lie from `pos` to the
// end of the input.
bool only_blanks_follow(std::string_view input, std::size_t pos) {
  for (; pos < input.size(); ++pos) {
    char c = input[pos];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != asc::kEndByte) {
      return false;
    }
  }
  return true;
}

// Whether the line at `pos`, inside a text that is still open, begins a
// record: one of the record types producers write, then ";" and a capital
// letter; or "E" alone with nothing but blanks, tabs, line ends and end
// bytes after it. Any other line is a line of the text.
bool line_is_record(std::string_view input, std::size_t pos) {
  if (byte_at(input, pos) == 'E') return only_blanks_follow(input, pos + 1);
  static constexpr std::string_view kRecordTypes[] = {
      "ID", "B", "C", "F", "NE", "NN", "NU", "O", "P", "W"};
  std::string_view line = input.substr(pos);
  for (std::string_view type : kRecordTypes) {
    if (line.size() > type.size() + 1 && line.substr(0, type.size()) == type &&
        line[type.size()] == kFieldStart && is_capital(line[type.size() + 1])) {
      return true;
    }
  }
  return false;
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
  // one are passed over many at a time; the first few one at a time, which
  // is quicker where the text is short.
  constexpr std::size_t kFirstBytes = 4;
  const std::string_view input = r.input;
  char c;
  do {
    std::size_t at = r.read_position;
    const std::size_t near = std::min(input.size(), at + kFirstBytes);
    while (at < near && input[at] != kQuote &&
           !asc::is_line_end_byte(input[at]))
      ++at;
    r.read_position =
        at < near ? at : asc::find_first_of(input, at, kQuote, '\r', '\n');
  } while (read_text_char(r, &c));
  skip_line(r);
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
  const int end = asc::whole_character_end(n, byte);
  r.field_text[end] = '\0';
  r.field_length = end;
}

// A text value; the opening quote is the current character.
void read_text(SylkReader& r) {
  r.field_is_number = false;
  if (!text_is_taken(r)) {
    // The field text stays as it was, which a later X or Y field or B
    // record may read; a K value here is a text in a cell that takes none,
    // and is not stored whatever the field text holds.
    skip_text(r);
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

// A plain value from `start` in the input longer than a cell, its first
// kCellChars characters in the field text: a K value that is a number is
// rounded to fit, any other is cut, and the cut ends the record.
// Kept apart from read_plain, which it would slow for every short value.
[[gnu::noinline]] void read_long_plain(SylkReader& r, bool k_value,
                                       std::size_t start) {
  r.field_is_number = false;
  if (k_value && round_long_number(r, start)) return;
  // The current character is the first after the cut.
  keep_whole_characters(r, r.read_position - 1);
  skip_line(r);  // a value cut at 21 characters ends its record
}

// A plain value, starting with the current character; a ";;" in it is one
// ";". For a "K" value (`k_value`) it notes whether the value is a number,
// and a number too long for a cell is rounded to fit.
void read_plain(SylkReader& r, bool k_value) {
  std::size_t start = r.read_position - 1;  // where a non-empty value starts
  // The value's bytes are read straight from the input, the place kept in
  // a local: each byte stored in the field text could otherwise be taken to
  // change the reader, whose place would be fetched again for every byte.
  const char* const data = r.input.data();
  const std::size_t size = r.input.size();
  std::size_t at = r.current_character == kEnd ? size : start;
  int n = 0;
  // The value's bytes from `at` up to `room` fit the cell.
  std::size_t room = std::min(size, at + kCellChars);
  while (at < room) {
    char c = data[at];
    // Only a ";" or a line end may end the value. CR and LF lie below every
    // digit and letter, so a byte that is no ";" needs one more comparison
    // to be known for none of them.
    if (c == kFieldStart || (c <= '\r' && asc::is_line_end_byte(c))) {
      if (c != kFieldStart || at + 1 == size || data[at + 1] != kFieldStart) {
        break;  // the value has ended
      }
      ++at;  // ";;" is one ";", and takes one place of the cell
      room = std::min(size, room + 1);
    }
    r.field_text[n++] = c;
    ++at;
  }
  r.read_position = at;
  read_char(r);  // the byte that ended the value, or the first after the cut
  r.field_text[n] = '\0';
  r.field_length = n;
  if (n < kCellChars || ends_value(r)) {
    // Whether the value is a number matters only where it may be stored.
    r.field_is_number = k_value &&
                        within_table(r.current_column, r.current_row) &&
                        sylk::is_number(std::string_view(r.field_text, n));
    return;
  }
  read_long_plain(r, k_value, start);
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

// The field text as it was read.
std::string_view field_text_of(const SylkReader& r) {
  return std::string_view(r.field_text, r.field_length);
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
        r.column_count = clamp_count(read_number(field_text_of(r)));
        break;
      case 'Y':
        r.row_count = clamp_count(read_number(field_text_of(r)));
        break;
      default:
        break;  // read and dropped
    }
    next_field(r);
  }
}

// The fields of a cell record, from the field whose letter is the field
// letter on: X and Y set the position, K the value.
void read_c_fields(SylkReader& r) {
  while (at_field(r)) {
    read_field(r, r.field_letter == 'K');
    switch (r.field_letter) {
      case 'K':
        // A "K" takes the column and row of the fields before it, carried
        // over from earlier records when its own record has none.
        store_value(r, r.current_column, r.current_row,
                    std::string_view(r.field_text, r.field_length),
                    r.field_is_number);
        break;
      case 'X':
        set_position(&r.current_column, &r.largest_column, kMaxColumns,
                     read_number(field_text_of(r)));
        break;
      case 'Y':
        set_position(&r.current_row, &r.largest_row, kMaxRows,
                     read_number(field_text_of(r)));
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

// Whether no value can be stored in the row `row`: it lies outside the
// table.
bool row_outside_table(int row) { return row < 1 || row > kMaxRows; }

// The start of the line that holds `pos`, not before `from`.
std::size_t line_start(std::string_view input, std::size_t from,
                       std::size_t pos) {
  while (pos > from && !asc::is_line_end_byte(input[pos - 1])) --pos;
  return pos;
}

constexpr bool kLowestByteFirst =
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    false;
#else
    true;
#endif

// The start of the first line in [from, to) that begins with "C;", or `to`;
// `from` is 1 or more. Eight places are tried together for a "C" before a
// ";", each found one then checked, since only the lowest of the places
// marked in a word is sure.
std::size_t next_cell_line(std::string_view input, std::size_t from,
                           std::size_t to) {
  std::size_t pos = from;
  std::size_t pairs_from = from;
  while (pos < to) {
    std::uint64_t c, semicolon;
    // Where no ";" follows in the next 32 bytes, no "C;" begins there; once
    // a ";" is found, the 32 bytes are looked at eight at a time.
    constexpr std::size_t kRun = 4 * sizeof semicolon;
    while (pos >= pairs_from && pos + kRun + 1 <= to) {
      std::uint64_t marks = 0;
      for (std::size_t i = 0; i < kRun; i += sizeof semicolon) {
        std::memcpy(&semicolon, input.data() + pos + 1 + i, sizeof semicolon);
        marks |= asc::byte_marks(semicolon, kFieldStart);
      }
      if (marks != 0) {
        pairs_from = pos + kRun;
        break;
      }
      pos += kRun;
    }
    if (pos + sizeof c + 1 <= to) {
      std::memcpy(&c, input.data() + pos, sizeof c);
      std::memcpy(&semicolon, input.data() + pos + 1, sizeof semicolon);
      std::uint64_t pairs =
          asc::byte_marks(c, 'C') & asc::byte_marks(semicolon, kFieldStart);
      if (pairs == 0) {
        pos += sizeof c;
        continue;
      }
      if (kLowestByteFirst) pos += __builtin_ctzll(pairs) / 8;
    }
    if (input[pos] == 'C' && pos + 1 < to && input[pos + 1] == kFieldStart &&
        asc::is_line_end_byte(input[pos - 1])) {
      return pos;
    }
    ++pos;
  }
  return to;
}

// The start of the last line in [from, end) that begins with "C;", or
// `end`; `from` is 1 or more. Eight places are tried together for a "C"
// before a ";", and a word that may hold one is then looked at byte by
// byte.
std::size_t previous_cell_line(std::string_view input, std::size_t from,
                               std::size_t end) {
  auto is_start = [&](std::size_t pos) {
    return input[pos] == 'C' && pos + 1 < end &&
           input[pos + 1] == kFieldStart &&
           asc::is_line_end_byte(input[pos - 1]);
  };
  std::size_t pos = end;
  while (pos > from) {
    std::uint64_t c, semicolon;
    if (pos - from >= sizeof c && pos + 1 <= input.size()) {
      std::memcpy(&c, input.data() + pos - sizeof c, sizeof c);
      std::memcpy(&semicolon, input.data() + pos - sizeof c + 1,
                  sizeof semicolon);
      if ((asc::byte_marks(c, 'C') & asc::byte_marks(semicolon, kFieldStart)) ==
          0) {
        pos -= sizeof c;
        continue;
      }
      for (std::size_t i = 0; i < sizeof c; ++i) {
        if (is_start(pos - 1 - i)) return pos - 1 - i;
      }
      pos -= sizeof c;
      continue;
    }
    --pos;
    if (is_start(pos)) return pos;
  }
  return end;
}

// The value of the field whose letter is at `letter`: up to the next ";",
// the line end or the end of the input.
std::string_view field_value(std::string_view input, std::size_t letter) {
  std::size_t value = letter + 1;
  std::size_t stop = asc::find_first_of(input, value, ';', '\r', '\n');
  return input.substr(value, stop - value);
}

// The lines [from, to) hold no candidate, so their records are read line by
// line as they stand: their values are plain and short and no B or E
// record is among them. While the row lies outside the table their Y
// values keep it there; while the column lies beyond the table in a row
// within it they hold no Y field, and their X values keep the column
// beyond the table. Either way no value of theirs is stored, and of all
// they hold only the fields of their cell records can still matter: each X
// value may raise the largest column, the last X value sets the column,
// and the last value read is left as the field text.
void pass_lines(SylkReader& r, std::size_t from, std::size_t to) {
  std::string_view input = r.input;
  const char* base = input.data();
  // Every X field: a "X" after a ";" in a cell record. The cell records are
  // found first, so that the lines of other records are passed over whole.
  // Where this search reaches the end, it has seen the last cell record.
  std::size_t search_end = to;
  bool cell_line_seen = false;
  std::size_t last_cell_line = 0;
  for (std::size_t start = next_cell_line(input, from, to);;) {
    if (start == to) {
      search_end = cell_line_seen ? last_cell_line + 2 : from;
      break;
    }
    if (r.largest_column == kMaxColumns) break;
    cell_line_seen = true;
    last_cell_line = start;
    // Each ";" of the line opens a field, unless it ends the line; the
    // values are short, and read byte by byte.
    std::size_t at = start + 1;
    for (;;) {
      std::size_t letter = at + 1;
      std::size_t stop = letter;
      if (stop < to && !asc::is_line_end_byte(input[stop])) {
        do {
          ++stop;
        } while (stop < to && input[stop] != kFieldStart &&
                 !asc::is_line_end_byte(input[stop]));
        if (input[letter] == 'X') {
          int column = 0;
          set_position(
              &column, &r.largest_column, kMaxColumns,
              read_number(input.substr(letter + 1, stop - letter - 1)));
        }
      }
      if (stop >= to || input[stop] != kFieldStart) {
        at = stop;
        break;
      }
      at = stop;
    }
    // The next line is most often a cell record itself.
    while (at < to && asc::is_line_end_byte(input[at])) ++at;
    start = at + 1 < to && input[at] == 'C' && input[at + 1] == kFieldStart
                ? at
                : next_cell_line(input, at, to);
  }
  // The last field, and the last X field, found from the last cell record
  // back.
  bool text_found = false;
  bool column_found = false;
  for (std::size_t end = search_end; !(text_found && column_found);) {
    std::size_t start = previous_cell_line(input, from, end);
    if (start == end) break;
    std::size_t line_end = std::min(asc::find_line_end(input, start), to);
    // Each ";" of the line opens a field, unless it ends the line.
    std::size_t last = 0;
    std::size_t last_x = 0;
    for (std::size_t at = start + 1; at + 1 < line_end;) {
      std::size_t letter = at + 1;
      last = letter;
      if (input[letter] == 'X') last_x = letter;
      const void* next =
          std::memchr(base + letter, kFieldStart, line_end - letter);
      at = next != nullptr ? static_cast<const char*>(next) - base : line_end;
    }
    if (!text_found && last != 0) {
      text_found = true;
      std::string_view value = field_value(input, last);
      r.field_length =
          static_cast<int>(std::min<std::size_t>(value.size(), kCellChars));
      value.copy(r.field_text, r.field_length);
      r.field_text[r.field_length] = '\0';
    }
    if (!column_found && last_x != 0) {
      column_found = true;
      set_position(&r.current_column, &r.largest_column, kMaxColumns,
                   read_number(field_value(input, last_x)));
    }
    end = start;
  }
}

// While `outside` lies outside the table, passes over the records from the
// current one, at the start of a line, up to the line of the next
// candidate, which the field-by-field reading reads. Returns the number of
// bytes passed over.
// Kept out of the record loop, which it would slow where it is not called.
[[gnu::noinline]] std::size_t pass_records_outside(SylkReader& r,
                                                   Outside outside) {
  std::size_t from = r.read_position;
  std::size_t candidate = next_candidate(r.input, from, outside);
  std::size_t to = line_start(r.input, from, candidate);
  if (to != from) {
    pass_lines(r, from, to);
    r.read_position = to;
  }
  return to - from;
}

// When to look for the next candidate. Where candidates lie close together,
// a search passes over little and costs more than reading the few records
// it passes: after each such search the next is put off for twice as many
// records as the last, up to kLongestWait, so that the search never costs
// much more than the reading it stands in for; a search that passes over
// kWorthPassing bytes or more, or a record read within the table, makes the
// next come at once.
class CandidateSearches {
 public:
  // No search is ever due for the field-by-field reading.
  explicit CandidateSearches(Reading reading)
      : wait_(reading == Reading::kQuick ? 0 : kNever) {}
  bool due() {
    if (wait_ == 0) return true;
    --wait_;
    return false;
  }
  void passed(std::size_t bytes) {
    if (bytes >= kWorthPassing) {
      put_off_ = 0;
    } else {
      put_off_ =
          put_off_ * 2 + 1 < kLongestWait ? put_off_ * 2 + 1 : kLongestWait;
    }
    wait_ = put_off_;
  }
  // A record read within the table: once the rows leave it, the first
  // search comes at once.
  void inside() { put_off_ = 0; }

 private:
  static constexpr std::size_t kLongestWait = 1024;  // records
  static constexpr std::size_t kWorthPassing = 64;   // bytes
  static constexpr std::size_t kNever = static_cast<std::size_t>(-1);
  std::size_t put_off_ = 0;
  std::size_t wait_;
};

std::string_view text(const SylkReader& r, int column, int row) {
  return std::string_view(r.cells[column - 1][row - 1].text,
                          r.cell_lengths[column - 1][row - 1]);
}

asc::Text write_table(const SylkReader& r) {
  // Without a "B" record the table spans the cells that were named.
  int columns = r.column_count != 0 ? r.column_count : r.largest_column;
  int rows = r.row_count != 0 ? r.row_count : r.largest_row;
  asc::Writer out;
  // At most the texts of the cells, a separator a column and one more (the
  // title's blank) and a line end a row, and the end byte: room for that is
  // made at once, so that the text is never copied as it grows, and the
  // room is little more than the text.
  std::size_t room = 1;
  for (int row = 1; row <= rows; ++row) {
    room += static_cast<std::size_t>(columns) + 3;
    for (int column = 1; column <= columns; ++column) {
      room += r.cell_lengths[column - 1][row - 1];
    }
  }
  out.reserve(room);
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

}  // namespace

void store_value(SylkReader& r, int column, int row, std::string_view value,
                 bool is_number) {
  if (value.empty() || !within_table(column, row)) return;
  // A cell that takes no texts keeps only numbers: TRUE, #N/A and the like
  // are not stored there, as a text is not.
  if (!is_number && !takes_text(column, row)) return;
  // A zero byte ends a cell's text: the bytes after it are not written. The
  // few bytes are copied here, not by a call for each value.
  char* text = r.cells[column - 1][row - 1].text;
  std::size_t length = 0;
  for (; length < value.size() && value[length] != '\0'; ++length) {
    text[length] = value[length];
  }
  r.cell_lengths[column - 1][row - 1] = static_cast<unsigned char>(length);
}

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

asc::Conversion sylk_conversion(std::string_view input, Reading reading,
                                asc::TextForm form) {
  // Made with `new` alone: value-initialised, as std::make_unique would
  // make it, the reader's cells would all be cleared first.
  std::unique_ptr<SylkReader> reader(new SylkReader);
  SylkReader& r = *reader;
  r.input = input;
  r.one_byte_each = form == asc::TextForm::kOneByteEach;
  // One byte-order mark before the header is passed over.
  r.read_position = asc::byte_order_mark_length(input);
  for (char expected : {'I', 'D', ';', 'P'}) {
    if (read_char(r) != expected) return {asc::Refusal::kNoSylkHeader, {}};
  }
  r.lf_breaks_texts = asc::line_ends_with_crlf(input, r.read_position);
  skip_line(r);  // the rest of the header is not looked at
  CandidateSearches searches(reading);
  while (!r.end_seen) {
    if (searches.due()) {
      // Where the row lies within the table, a column beyond it stores
      // nothing either, until a record names another row or column.
      bool row_outside = row_outside_table(r.current_row);
      if (!row_outside && r.current_column <= kMaxColumns) {
        searches.inside();
      } else if (asc::is_line_end_byte(r.input[r.read_position - 1])) {
        searches.passed(pass_records_outside(
            r, row_outside ? Outside::kRow : Outside::kColumn));
      }
    }
    r.record_type = read_char(r);
    if (r.record_type == kEnd) break;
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

}  // namespace sylk

asc::Conversion sylk_conversion(std::string_view input, asc::TextForm form) {
  return sylk::sylk_conversion(input, sylk::Reading::kQuick, form);
}

std::string convert_sylk(std::string_view input) {
  return sylk_conversion(input).text.str();
}
