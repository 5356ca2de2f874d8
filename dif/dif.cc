#include "dif/dif.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "asc/asc.h"
#include "asc/bytes.h"
#include "asc/line_end.h"

namespace {

constexpr int kMaxColumns = asc::kMaxColumns;
// With LABEL items every tuple is a data line.
constexpr int kMaxTuples = asc::kMaxDifDataLines;
// The largest input whose table is given room before it is written.
constexpr std::size_t kSmallInput = std::size_t{64} << 10;
constexpr int kNumberMax = 65535;  // dif_read_number holds at this
// The label line starts at column 2: column 1 has no label field.
constexpr int kFirstLabelledVector = 2;
// The "0," that opens the number line of a VECTORS or TUPLES item.
constexpr int kCountLineLead = 2;
// The end marker: a line that begins with it ends the data section.
constexpr char kEndMarker = asc::kEndByte;
constexpr char kSpecialSign = '-';  // a type line "-1,0": BOT or EOD
constexpr std::string_view kSpecialLine = "-1,0";
constexpr std::string_view kEndOfData = "EOD";
// A DIF text's first line, after at most one UTF-8 byte-order mark.
constexpr std::string_view kTableTopic = "TABLE";
// Each line break inside a string that spans lines is written as one blank.
constexpr char kLineBreakBlank = ' ';
constexpr std::string_view kStringTypeLine = "1,0";
constexpr std::string_view kNumberLead = "0,";
// The lines that follow a number's line: its value indicator.
constexpr std::string_view kIndicators[] = {"V", "NA", "TRUE", "FALSE",
                                            "ERROR"};
constexpr std::string_view kBotWord = "BOT";

// Where the walk over the data lines stands. The walk passes over every
// line but the lines of strings that span lines, as the value reader does;
// it searches many bytes at a time for the few bytes that tell a line it
// stops at (the B of a BOT, the D of an EOD) and the quotes that can open a
// string.
struct WalkPlace {
  std::size_t line;  // the last line the walk came to by its own steps
  std::size_t from;  // where the search goes on
};

// The BOT lines the walk over the data found, so that finding the next one
// is a lookup: those from `next` on of the few kept, and when there may be
// more after them, where the walk goes on to find them.
struct DataBots {
  static constexpr int kKept = 64;
  std::size_t place[kKept];
  int count = 0;
  int next = 0;
  bool more = false;
  WalkPlace resume = {};
};

// What the commas of a number value are, read on the commas and the
// digits beside them.
enum class Commas {
  kNone,
  kDecimal,  // one decimal comma: "8,75", "0,500", "1234567,891"
  kGroups,   // group separators: "1,234,567", "1,234.5"
  kEither,   // "1,234": the file's number values decide
  kNeither,  // "May 1, 2024", "1,23,4": the value gives an empty field
};

// What a comma that may be either kind is in one file.
enum class CommaReading {
  kNotYetRead,
  kDecimal,
  kGroups,
  kUndecided,  // both kinds in the file, or neither: an empty field
};

// The state of one conversion. The read position walks through `text`; the
// output grows apart from it.
struct DifReader {
  // The input, up to the end of the line that its last "D" ends (normally
  // the "D" of the final EOD), so that nothing after that line is ever read;
  // the whole input when its last "D" ends no line.
  std::string_view text;
  // The start of the first line after the DATA item that ends the data: the
  // EOD line, a line beginning with the end marker, or the end of the text.
  std::size_t end_of_data = 0;
  // The start of the line after the DATA line.
  std::size_t data_start = 0;
  std::size_t read_position = 0;
  asc::Writer output;  // the write position is its end
  int row_number = 0;
  int column_number = 0;  // not set for the first tuple
  int vector_count = 0;
  int tuple_count = 0;
  bool labels_present = false;
  // The first line ends with CR LF: a LF alone inside a string is then a
  // line break of the string, written by the producer inside the cell.
  bool lf_breaks_strings = false;
  // How the file's number values decide a comma that may be either kind,
  // found when the first such value is written.
  CommaReading undecided_commas = CommaReading::kNotYetRead;
  DataBots bots;
};

// The start of the line after the one that holds `pos`, or the text's end.
std::size_t next_line(std::string_view text, std::size_t pos) {
  std::size_t end = asc::find_line_end(text, pos);
  return end + asc::line_end_length(text, end);
}

int saturating_add(int count, int n) { return std::min(count + n, kNumberMax); }

// A DIF text's first line is TABLE, in capitals and alone on its line, after
// at most one byte-order mark; any other text (a patch, a README, a binary)
// is not DIF, whatever lines it holds further on.
bool begins_with_table_line(std::string_view input) {
  input.remove_prefix(asc::byte_order_mark_length(input));
  return input.substr(0, kTableTopic.size()) == kTableTopic &&
         asc::find_line_end(input, 0) == kTableTopic.size();
}

// Cuts the text after the line that its last "D" ends: whatever follows the
// final EOD line is never read.
void cut_after_last_eod(DifReader& r, std::string_view input) {
  std::size_t text_end = input.size();
  std::size_t last_d = asc::find_last(input, 'D');
  // A "D" inside a line (a text cut before its EOD, a string after it) is
  // no EOD, and cuts nothing.
  if (last_d != std::string_view::npos &&
      asc::find_line_end(input, last_d) == last_d + 1) {
    text_end = next_line(input, last_d);
  }
  r.text = input.substr(0, text_end);
  r.end_of_data = r.text.size();
}

bool line_begins_with(const DifReader& r, std::size_t pos, char c) {
  return pos < r.text.size() && r.text[pos] == c;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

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

// Looks at `pos`, then at the first byte of each following line, for a line
// that begins with `wanted`; a line beginning with `stop` comes first, or
// the end of the text, gives npos.
std::size_t find_line_beginning(std::string_view text, std::size_t pos,
                                char wanted, char stop) {
  for (; pos < text.size(); pos = next_line(text, pos)) {
    if (text[pos] == stop) break;
    if (text[pos] == wanted) return pos;
  }
  return std::string_view::npos;
}

// Moves the read position to the next header item whose topic begins with
// `letter`, from the read position on, ahead of the first line beginning
// with "D" (normally the DATA item); returns false, the read position kept,
// when there is none.
bool dif_find_header_line(DifReader& r, char letter) {
  std::size_t pos = find_line_beginning(r.text, r.read_position, letter, 'D');
  if (pos == std::string_view::npos) return false;
  r.read_position = pos;
  return true;
}

// Moves the read position to the DATA item, the first line beginning with
// "D" ahead of any line that begins with the end marker; returns false, the
// read position kept, when there is none.
bool dif_find_data_item(DifReader& r) {
  std::size_t pos =
      find_line_beginning(r.text, r.read_position, 'D', kEndMarker);
  if (pos == std::string_view::npos) return false;
  r.read_position = pos;
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The quote that closes a string on the line from `from` to `line_end`: the
// last quote of the line when nothing but blanks or tabs follows it, or
// npos when the line leaves the string open, whatever quotes it holds.
std::size_t closing_quote(std::string_view text, std::size_t from,
                          std::size_t line_end) {
  std::size_t p = line_end;
  while (p > from && is_blank(text[p - 1])) --p;
  return p > from && text[p - 1] == asc::kQuote ? p - 1
                                                : std::string_view::npos;
}

// Writes the text of a quoted string from the read position to `end`: its
// quotes are characters of the text, a doubled one one character, each
// written as an apostrophe, so that the field the table gives it stays whole.
void put_string_text(DifReader& r, std::size_t end) {
  r.output.put(r.text.substr(r.read_position, end - r.read_position),
               asc::Mapping::kQuotesAsApostrophes);
  r.read_position = end;
}

// An unsigned decimal number at the read position, held at 65,535; no
// digits give 0. The first byte that is not a digit is left unread.
int dif_read_number(DifReader& r) {
  int value = 0;
  while (r.read_position < r.text.size() && is_digit(r.text[r.read_position])) {
    value = std::min(value * 10 + (r.text[r.read_position] - '0'), kNumberMax);
    ++r.read_position;
  }
  return value;
}

// A title or label string after its opening byte (normally a quote), up to
// its closing quote, written between double quotes. Such a string stays on
// its line: an unclosed one ends with it. The read position is left on the
// closing quote, or on the line end when there is none.
void write_one_line_string(DifReader& r) {
  skip_byte(r);
  r.output.put(asc::kQuote);
  std::size_t line_end = asc::find_line_end(r.text, r.read_position);
  put_string_text(
      r, std::min(closing_quote(r.text, r.read_position, line_end), line_end));
  r.output.put(asc::kQuote);
}

// The title is the string of the TABLE item, its third line. The read
// position stays on the title's closing quote, where the searches begin.
void dif_write_title(DifReader& r) {
  dif_skip_line(r);  // TABLE
  dif_skip_line(r);  // 0,1
  write_one_line_string(r);
  r.output.separator();
  r.output.end_line();
}

// The number of the first item whose topic begins with `letter`, ahead of
// any line beginning with "D". When there is none the number is read from
// the line after the title, normally a topic line, which gives 0.
int read_count(DifReader& r, char letter) {
  std::size_t remembered = r.read_position;
  dif_find_header_line(r, letter);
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
  while (dif_find_header_line(r, 'L')) {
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
    write_one_line_string(r);
    r.output.separator();
    ++next_vector;
    label_written = true;
  }
  if (!label_found) return;  // no LABEL item: the first tuple gives the labels
  r.labels_present = true;
  if (label_written) r.output.drop_separator();
  r.output.end_line();
}

// The line that starts at `pos`, without its line end.
std::string_view line_at(std::string_view text, std::size_t pos) {
  return text.substr(pos, asc::find_line_end(text, pos) - pos);
}

// A number value as a type 0 line holds it, made only of the characters
// of numbers: digits, sign, point or comma, exponent; at least one digit.
bool is_plain_number(std::string_view value) {
  bool digit = false;
  for (char c : value) {
    if (is_digit(c)) {
      digit = true;
    } else if (std::string_view("+-.,Ee").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return digit;
}

// What a line of the data is, as every walk over the data and the value
// reader take it.
enum class LineKind {
  kEndOfData,  // the data have ended: past their end, or the end marker
  kSpecial,    // "-1,0": the type line of a BOT or an EOD
  kSign,       // another line beginning with "-": a tuple ends there too
  kBot,        // a line beginning with "B"
  // Digits that give a type above 0, then a comma: a string's type line.
  kStringType,
  // Digits that give a type above 0 and no comma after them: the value
  // reader takes a string, but no record begins here.
  kStringDigits,
  kNumberType,  // digits that give type 0, then a comma: a number
  // Digits that give type 0 and no comma after them: the value reader
  // takes a number there, but no record begins here.
  kNumberDigits,
  kOther,  // any other line: a value line, a line of a string
};

struct LineClass {
  LineKind kind;
  // A line beginning with "-" whose next line begins with EOD: the data end
  // after it.
  bool eod_follows = false;
};

// Whether the line at `pos`, with the line after it, has the shape of a
// record, so that it ends a string that is still open: a number with its
// value indicator, a string's type line before a quoted line, or a special
// before BOT or EOD. No blank is allowed in any of these: "0,5 mg",
// "0,5" / "Vorkasse" or "1,0" / "Stand: Mai" are lines of the string.
LineKind record_shape(const DifReader& r, std::size_t pos) {
  std::string_view line = line_at(r.text, pos);
  std::string_view after = line_at(r.text, next_line(r.text, pos));
  if (line == kSpecialLine) {
    return after == kBotWord || after == kEndOfData ? LineKind::kSpecial
                                                    : LineKind::kOther;
  }
  if (line == kStringTypeLine) {
    return !after.empty() && after[0] == asc::kQuote ? LineKind::kStringType
                                                     : LineKind::kOther;
  }
  if (line.substr(0, kNumberLead.size()) != kNumberLead ||
      !is_plain_number(line.substr(kNumberLead.size()))) {
    return LineKind::kOther;
  }
  for (std::string_view indicator : kIndicators) {
    if (after == indicator) return LineKind::kNumberType;
  }
  return LineKind::kOther;
}

// A line that begins with "-": a special, or another sign; and whether the
// data end after it.
LineClass classify_sign_line(std::string_view text, std::size_t pos) {
  std::size_t next = next_line(text, pos);
  bool eod = text.compare(next, kEndOfData.size(), kEndOfData) == 0;
  bool special = text.compare(pos, kSpecialLine.size(), kSpecialLine) == 0;
  return {special ? LineKind::kSpecial : LineKind::kSign, eod};
}

// What the line at `pos` is, from the line, the line after it and whether a
// string is open there. While a string is open only a line with a record's
// shape is more than a line of the string; otherwise the line's first bytes
// tell: a sign, a B, or the digits of a type (leading zeros give no type)
// and whether a comma follows them.
inline LineClass classify_line(const DifReader& r, std::size_t pos,
                               bool string_open) {
  if (pos >= r.end_of_data || r.text[pos] == kEndMarker) {
    return {LineKind::kEndOfData};
  }
  if (string_open) return {record_shape(r, pos)};
  const std::string_view text = r.text;
  if (text[pos] == kSpecialSign) return classify_sign_line(text, pos);
  if (text[pos] == 'B') return {LineKind::kBot};
  std::size_t p = pos;
  while (p < text.size() && text[p] == '0') ++p;
  bool above_zero = p < text.size() && is_digit(text[p]);
  while (p < text.size() && is_digit(text[p])) ++p;
  if (p == pos) return {LineKind::kOther};
  bool comma = p < text.size() && text[p] == asc::kSeparator;
  if (above_zero) {
    return {comma ? LineKind::kStringType : LineKind::kStringDigits};
  }
  return {comma ? LineKind::kNumberType : LineKind::kNumberDigits};
}

// A tuple has ended at a value whose type line begins with "-" (the "-1,0"
// of a BOT or EOD, or another sign) or where the data have ended.
bool ends_tuple(LineKind kind) {
  return kind == LineKind::kEndOfData || kind == LineKind::kSpecial ||
         kind == LineKind::kSign;
}

// Whether the value position `pos` holds a special, so that the tuple has
// ended there.
bool holds_special(const DifReader& r, std::size_t pos) {
  return ends_tuple(classify_line(r, pos, false).kind);
}

// Whether the line at `pos`, after a closed string, begins a record, so that
// the lines the string passed over end before it: a special "-1,0", a type
// line (digits and a comma), or the end of the data.
bool begins_record(const DifReader& r, std::size_t pos) {
  switch (classify_line(r, pos, false).kind) {
    case LineKind::kEndOfData:
    case LineKind::kSpecial:
    case LineKind::kStringType:
    case LineKind::kNumberType:
      return true;
    default:
      return false;
  }
}

// Whether a type line of this kind is a string's: digits giving a number
// above 0, as the value reader takes them, with a comma after them or not.
bool types_a_string(LineKind kind) {
  return kind == LineKind::kStringType || kind == LineKind::kStringDigits;
}

// Whether the line at `pos` is the type line of a string.
bool is_string_type(const DifReader& r, std::size_t pos) {
  return types_a_string(classify_line(r, pos, false).kind);
}

// Whether the open string whose line ends at `line_end` (none of its lines
// has ended with its closing quote) ends with that line. A LF alone in a
// text whose first line ends with CR LF is a line break inside the cell,
// whatever the next line holds. Otherwise only the end of the data, the end
// marker or a next line with a record's shape end it.
bool open_string_ends(const DifReader& r, std::size_t line_end) {
  std::size_t next = line_end + asc::line_end_length(r.text, line_end);
  if (classify_line(r, next, false).kind == LineKind::kEndOfData) return true;
  if (r.lf_breaks_strings && r.text[line_end] == asc::kLf) return false;
  return classify_line(r, next, true).kind != LineKind::kOther;
}

// The start of the first line from `pos` on that begins a record: a closed
// string passes over the lines after its closing one up to there.
std::size_t past_closed_string(const DifReader& r, std::size_t pos) {
  while (!begins_record(r, pos)) pos = next_line(r.text, pos);
  return pos;
}

// The start of the line after the last line of a string whose first line,
// after its opening quote, is at `pos`. A line break in a cell, written as
// it stands, neither ends the value nor begins a tuple or the end of the
// data: the string goes on until a line ends with its closing quote, or
// while open as open_string_ends tells.
std::size_t string_end_from(const DifReader& r, std::size_t pos) {
  for (;;) {
    std::size_t line_end = asc::find_line_end(r.text, pos);
    std::size_t next = line_end + asc::line_end_length(r.text, line_end);
    if (closing_quote(r.text, pos, line_end) != std::string_view::npos) {
      return past_closed_string(r, next);
    }
    if (open_string_ends(r, line_end)) return next;
    pos = next;
  }
}

// The same for the string opened by the quote at `pos`.
std::size_t string_end(const DifReader& r, std::size_t pos) {
  return string_end_from(r, pos + 1);
}

// The start of the line after the string line at `pos`: past every line of
// the string when a quote opens it, since such a string may span lines.
std::size_t past_string_line(const DifReader& r, std::size_t pos) {
  return line_begins_with(r, pos, asc::kQuote) ? string_end(r, pos)
                                               : next_line(r.text, pos);
}

// The start of the value after the one whose type line is at `pos`: two
// lines on, or past every line of a string that spans lines.
std::size_t next_value(const DifReader& r, std::size_t pos) {
  std::size_t next = next_line(r.text, pos);
  return is_string_type(r, pos) ? past_string_line(r, next)
                                : next_line(r.text, next);
}

bool is_line_start(std::string_view text, std::size_t pos) {
  return pos == 0 || asc::is_line_end_byte(text[pos - 1]);
}

// The start of the line before the one that starts at `pos`, which is not
// the first line.
std::size_t previous_line(std::string_view text, std::size_t pos) {
  pos -= pos >= 2 && text[pos - 1] == asc::kLf && text[pos - 2] == asc::kCr ? 2
                                                                            : 1;
  while (pos > 0 && !asc::is_line_end_byte(text[pos - 1])) --pos;
  return pos;
}

// The walk has found a quote at `place`, at the start of a line after the
// walk's line. When the line before it is the type line of a string, the
// string's lines are passed over and the walk goes on at the line after
// them; otherwise the quote is a byte like any other.
void walk_past_quote(const DifReader& r, std::size_t place, WalkPlace& walk) {
  if (place > walk.line && is_string_type(r, previous_line(r.text, place))) {
    walk.line = walk.from = string_end(r, place);
  } else {
    walk.from = place + 1;
  }
}

// Whether the line at `start`, a line of the walk after its own line, is
// the EOD that ends the data: the word after a special.
bool is_end_of_data_line(const DifReader& r, const WalkPlace& walk,
                         std::size_t start) {
  // The word first: most lines with a D two bytes in are no EOD, and the
  // line before is found only for those that may be.
  return start > walk.line &&
         r.text.compare(start, kEndOfData.size(), kEndOfData) == 0 &&
         classify_line(r, previous_line(r.text, start), false).eod_follows;
}

// Walks the data lines from `walk` on, ahead of `limit`, and calls
// `on_bot` with each BOT line; it stops at the EOD line of a special
// "-1,0", at the limit, or where `on_bot` returns true, and returns that
// place. EOD is known by its whole word, since a lone "E" also begins the
// ERROR indicator of a value, and only after a special, since a string may
// begin with it; the lines of a string never end the data nor hold a BOT.
template <typename OnBot>
std::size_t walk_data(const DifReader& r, WalkPlace& walk, std::size_t limit,
                      OnBot on_bot) {
  const std::string_view text = r.text.substr(0, limit);
  for (std::size_t place;
       (place = asc::find_first_of(text, walk.from, asc::kQuote, 'B', 'D')) <
       limit;) {
    walk.from = place + 1;
    // An EOD is found by its "D", two bytes into its line: an "E" is in
    // many numbers.
    std::size_t start = text[place] == 'D' && place >= 2 ? place - 2 : place;
    if (!is_line_start(text, start)) continue;
    switch (text[place]) {
      case 'D':
        if (is_end_of_data_line(r, walk, start)) return start;
        break;
      case 'B':
        if (classify_line(r, start, false).kind == LineKind::kBot &&
            on_bot(place)) {
          return place;
        }
        break;
      default:
        walk_past_quote(r, place, walk);
    }
  }
  return limit;
}

// The first line from `pos` on that begins with the end marker, or the
// text's end. No string runs over such a line, so the walk needs not look
// for it among its bytes.
std::size_t first_end_marker_line(std::string_view text, std::size_t pos) {
  for (;; ++pos) {
    pos = text.find(kEndMarker, pos);
    if (pos == std::string_view::npos) return text.size();
    if (is_line_start(text, pos)) return pos;
  }
}

// Keeps the BOT at `place` when there is room, or notes that the walk goes
// on from `walk` for the BOTs after the kept ones.
void keep_bot(DataBots& bots, std::size_t place, const WalkPlace& walk) {
  if (bots.more) return;
  if (bots.count == DataBots::kKept) {
    bots.more = true;
    bots.resume = walk;
    bots.resume.from = place;  // this BOT is the first the walk finds again
    return;
  }
  bots.place[bots.count++] = place;
}

// Finds where the data end, from the DATA line at the read position on: at
// a line beginning with the end marker, or at the EOD line of a special
// "-1,0". On the way it counts the BOT lines, for the counts written the
// other way round, and keeps the first of them.
void mark_end_of_data(DifReader& r, int* tuples, std::size_t* first_bot) {
  WalkPlace walk;
  walk.line = walk.from = next_line(r.text, r.read_position);
  r.end_of_data = r.text.size();
  std::size_t limit = first_end_marker_line(r.text, walk.from);
  DataBots& bots = r.bots;
  r.end_of_data = walk_data(r, walk, limit, [&](std::size_t place) {
    *tuples = saturating_add(*tuples, 1);
    keep_bot(bots, place, walk);
    return false;
  });
  if (bots.count > 0) *first_bot = bots.place[0];
}

// Some producers write the number of rows as the vector count and the
// number of columns as the tuple count. When the two counts differ and each
// matches the other's measure of the data (the BOT lines before the end of
// the data, the values of the first tuple), they are swapped. The values
// are counted only when the counts differ and the BOT lines match, and only
// as long as they may still match.
void swap_counts_written_the_other_way(DifReader& r, int tuples,
                                       std::size_t first_bot) {
  if (r.vector_count == r.tuple_count || r.vector_count != tuples ||
      first_bot == std::string_view::npos) {
    return;
  }
  int first_tuple_values = 0;
  for (std::size_t pos = next_line(r.text, first_bot);
       !holds_special(r, pos) && first_tuple_values <= r.tuple_count;
       pos = next_value(r, pos)) {
    first_tuple_values = saturating_add(first_tuple_values, 1);
  }
  if (r.tuple_count == first_tuple_values) {
    std::swap(r.vector_count, r.tuple_count);
  }
}

// Moves the read position to the next BOT of the data section after the
// line at the read position; returns false, the read position kept, when
// the data end first. The BOT lines are those the walk over the data found:
// a line of a string that spans lines is never a BOT, even where the read
// position stands inside that string (a line of it read as a type line).
bool dif_find_next_bot(DifReader& r) {
  std::size_t after = next_line(r.text, r.read_position);
  DataBots& bots = r.bots;
  for (;;) {
    while (bots.next < bots.count && bots.place[bots.next] < after) {
      ++bots.next;
    }
    if (bots.next < bots.count) {
      r.read_position = bots.place[bots.next++];
      return true;
    }
    if (!bots.more) return false;
    // Past the kept BOTs: the walk goes on, keeping those from `after` on.
    bots.count = bots.next = 0;
    bots.more = false;
    WalkPlace walk = bots.resume;
    walk_data(r, walk, r.end_of_data, [&](std::size_t place) {
      if (place < after) return false;
      keep_bot(bots, place, walk);
      return bots.more;
    });
  }
}

// What the commas of the number value `value` are. A comma between digits
// is a decimal comma when it is the only one, no point follows, and the
// digits after it are not exactly three, or those before it are a lone 0
// or four or more. Commas before groups of exactly three digits, after a
// first group of one to three, are group separators when there are two or
// more or a point follows the last group. One comma before exactly three
// digits after one to three, and no point, may be either.
Commas commas_of(std::string_view value) {
  std::size_t first = value.find(asc::kSeparator);
  if (first == std::string_view::npos) return Commas::kNone;
  auto digits_before = [&](std::size_t comma) {
    std::size_t p = comma;
    while (p > 0 && is_digit(value[p - 1])) --p;
    return comma - p;
  };
  auto digits_after = [&](std::size_t comma) {
    std::size_t p = comma + 1;
    while (p < value.size() && is_digit(value[p])) ++p;
    return p - comma - 1;
  };
  std::size_t before = digits_before(first);
  if (before == 0) return Commas::kNeither;
  bool point = value.find(asc::kPoint) != std::string_view::npos;
  bool one = value.find(asc::kSeparator, first + 1) == std::string_view::npos;
  std::size_t after = digits_after(first);
  if (one && !point && after > 0 &&
      (after != 3 || (before == 1 && value[first - 1] == '0') || before >= 4)) {
    return Commas::kDecimal;
  }
  if (before > 3) return Commas::kNeither;
  // Groups of three from the first comma on; every comma is one of theirs.
  std::size_t comma = first;
  int groups = 0;
  while (comma < value.size() && value[comma] == asc::kSeparator &&
         digits_after(comma) == 3) {
    ++groups;
    comma += 4;
  }
  if (groups == 0 ||
      value.find(asc::kSeparator, comma) != std::string_view::npos) {
    return Commas::kNeither;
  }
  if (groups >= 2 || (comma < value.size() && value[comma] == asc::kPoint)) {
    return Commas::kGroups;
  }
  return point ? Commas::kNeither : Commas::kEither;
}

CommaReading read_undecided_commas(const DifReader& r);

// Writes a number value with its commas read as commas_of tells: a decimal
// comma as a point, group separators dropped, the rest as written; a value
// whose commas are of no kind gives an empty field.
void put_number_value(DifReader& r, std::string_view value) {
  Commas commas = commas_of(value);
  if (commas == Commas::kEither) {
    if (r.undecided_commas == CommaReading::kNotYetRead) {
      r.undecided_commas = read_undecided_commas(r);
    }
    switch (r.undecided_commas) {
      case CommaReading::kDecimal:
        commas = Commas::kDecimal;
        break;
      case CommaReading::kGroups:
        commas = Commas::kGroups;
        break;
      default:
        commas = Commas::kNeither;
    }
  }
  switch (commas) {
    case Commas::kNone:
      r.output.put(value);
      break;
    case Commas::kDecimal: {
      std::size_t comma = value.find(asc::kSeparator);
      r.output.put(value.substr(0, comma));
      r.output.put(asc::kPoint);
      r.output.put(value.substr(comma + 1));
      break;
    }
    case Commas::kGroups:
      r.output.put(value, asc::Mapping::kCommasDropped);
      break;
    default:
      break;
  }
}

// A number (type 0) is written when its indicator line begins with "V";
// NA, ERROR, TRUE and FALSE give an empty field.
void emit_number(DifReader& r) {
  std::size_t number_text = r.read_position;
  dif_skip_line(r);
  if (r.read_position < r.end_of_data &&
      line_begins_with(r, r.read_position, 'V')) {
    put_number_value(r, line_at(r.text, number_text));
  }
  dif_skip_line(r);
}

// Writes the text of a string whose first line, after its opening quote, is
// at the read position: up to its closing quote, or to the end of its last
// line when it never closes, each line break one blank. The rest of its
// lines is passed over.
void write_spanning_string(DifReader& r) {
  while (true) {
    std::size_t line_end = asc::find_line_end(r.text, r.read_position);
    std::size_t next = line_end + asc::line_end_length(r.text, line_end);
    std::size_t closing = closing_quote(r.text, r.read_position, line_end);
    if (closing != std::string_view::npos) {
      put_string_text(r, closing);
      r.read_position = past_closed_string(r, next);
      return;
    }
    put_string_text(r, line_end);
    if (open_string_ends(r, line_end)) {
      r.read_position = next;
      return;
    }
    r.output.put(kLineBreakBlank);
    r.read_position = next;
  }
}

// A string is taken in the first tuple and in column 1, elsewhere it gives
// an empty field. A string line without its opening quote is taken to its
// end; one opened by a quote may span lines. A string line missing at the
// end of the data gives an empty field.
void emit_string(DifReader& r) {
  dif_skip_line(r);  // the type line
  std::size_t opening = r.read_position;
  bool quoted = line_begins_with(r, opening, asc::kQuote);
  if (r.row_number != 1 && r.column_number != 1) {
    r.read_position = past_string_line(r, opening);
    return;
  }
  if (r.read_position >= r.end_of_data) return;
  r.output.put(asc::kQuote);
  if (quoted) {
    skip_byte(r);
    write_spanning_string(r);
  } else {
    // Without an opening quote every quote of the line is an apostrophe.
    r.output.put(line_at(r.text, r.read_position),
                 asc::Mapping::kEachQuoteAsApostrophe);
    dif_skip_line(r);
  }
  r.output.put(asc::kQuote);
}

// The number value of the type line at `pos` when its type is 0, as the
// value reader takes types; npos otherwise.
std::size_t number_value_at(const DifReader& r, std::size_t pos) {
  LineKind kind = classify_line(r, pos, false).kind;
  if (kind != LineKind::kNumberType && kind != LineKind::kNumberDigits) {
    return std::string_view::npos;
  }
  std::size_t p = pos;
  while (p < r.text.size() && r.text[p] == '0') ++p;
  return p < r.text.size() && !asc::is_line_end_byte(r.text[p]) ? p + 1 : p;
}

// What a comma that may be either kind is in this file: read on every
// number value of the data, written in the table or not.
CommaReading read_undecided_commas(const DifReader& r) {
  bool decimal = false;
  bool groups = false;
  for (std::size_t pos = r.data_start;
       pos < r.end_of_data && !(decimal && groups); pos = next_value(r, pos)) {
    std::size_t value = number_value_at(r, pos);
    if (value == std::string_view::npos) continue;
    Commas commas = commas_of(line_at(r.text, value));
    decimal = decimal || commas == Commas::kDecimal;
    groups = groups || commas == Commas::kGroups;
  }
  if (decimal == groups) return CommaReading::kUndecided;
  return decimal ? CommaReading::kDecimal : CommaReading::kGroups;
}

// Converts the value at the read position and writes it, or nothing for an
// empty field. A special is left where it is, for the search of the next
// BOT, so every further value of a tuple that ends early is empty.
void dif_emit_value(DifReader& r) {
  LineKind kind = classify_line(r, r.read_position, false).kind;
  if (ends_tuple(kind)) return;
  dif_read_number(r);  // the type, which the line's kind has told
  skip_byte(r);        // the byte after the digits, normally the ","
  if (types_a_string(kind)) {
    emit_string(r);  // a type of any size above 0 is a string
  } else {
    emit_number(r);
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
asc::Refusal dif_write_rows(DifReader& r) {
  if (!dif_find_data_item(r)) return asc::Refusal::kNoDataItem;
  r.data_start = next_line(r.text, r.read_position);
  int tuples = 0;
  std::size_t first_bot = std::string_view::npos;
  mark_end_of_data(r, &tuples, &first_bot);
  swap_counts_written_the_other_way(r, tuples, first_bot);
  // A count of 0 gives a table without data lines.
  if (r.vector_count == 0 || r.tuple_count == 0) return asc::Refusal::kNone;
  r.vector_count = std::min(r.vector_count, kMaxColumns);
  r.tuple_count = std::min(r.tuple_count, kMaxTuples);
  if (!dif_find_next_bot(r)) return asc::Refusal::kNoBotAfterData;

  r.row_number = 1;
  dif_skip_line(r);  // BOT
  int values = r.vector_count;
  if (!r.labels_present) {
    // Without LABEL items the first tuple is the label line, and its first
    // value, which would stand over column 1, is dropped.
    if (!holds_special(r, r.read_position)) {
      r.read_position = next_value(r, r.read_position);
    }
    --values;
  }
  write_values(r, values, false);

  for (int row = 2; row <= r.tuple_count; ++row) {
    // The rows end with the data: no BOT ahead of the EOD line or an end
    // marker ends the table with the lines written so far.
    if (!dif_find_next_bot(r)) break;
    dif_skip_line(r);  // BOT
    r.row_number = row;
    r.column_number = 1;
    write_values(r, r.vector_count, true);
  }
  return asc::Refusal::kNone;
}

}  // namespace

asc::Conversion dif_conversion(std::string_view input, asc::TextForm /*form*/) {
  if (!begins_with_table_line(input)) return {asc::Refusal::kNoTableLine, {}};
  DifReader r;
  // The strings and numbers written are runs of the input, copied once when
  // the table is handed over.
  r.output = asc::Writer(input);
  // The bytes a table holds of its own (all but the long runs it keeps as
  // positions in the input) are rarely more than its input's: for a small
  // input room for that many is made at once, so that its table is not
  // copied as it grows. A large input's table grows as it must, its room
  // never taken from the program's data before it is needed.
  if (input.size() <= kSmallInput) r.output.reserve(input.size());
  cut_after_last_eod(r, input);
  r.lf_breaks_strings =
      asc::line_ends_with_crlf(input, asc::byte_order_mark_length(input));
  dif_write_title(r);
  dif_read_vectors(r);
  dif_read_tuples(r);
  dif_write_labels(r);
  asc::Refusal refusal = dif_write_rows(r);
  if (refusal != asc::Refusal::kNone) return {refusal, {}};
  return {asc::Refusal::kNone, r.output.finish_text()};
}

std::string convert_dif(std::string_view input) {
  return dif_conversion(input).text.str();
}
