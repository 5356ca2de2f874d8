// Writes the inputs of the benchmarks and of the build comparison: SYLK and
// DIF texts in the shapes spreadsheets export and in the shapes that cost
// the converters most, at any size, and random mutations of given files.
//
//   make_inputs --shapes                  the shape names, one a line, each
//                                         with its file extension
//   make_inputs SHAPE BYTES FILE          writes FILE in SHAPE, about BYTES
//                                         long (the tables have their own
//                                         size)
//   make_inputs --mutate SEED_FILE COUNT RANDOM DIR [DICTIONARY...]
//                                         writes COUNT mutations of
//                                         SEED_FILE to DIR, named after it;
//                                         RANDOM seeds the choices and the
//                                         dictionaries (one quoted token a
//                                         line, \xNN escapes) add tokens
//
// Everything is deterministic: the same arguments write the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kFlushBytes = std::size_t{1} << 20;
constexpr int kDenseColumns = 200;  // a working sheet's width
constexpr int kTableSide = 51;      // a full table: 51 columns by 51 rows
constexpr int kDifTableTuples = 50;
constexpr int kSmallColumns = 3;  // a table of a few rows
constexpr int kSmallRows = 4;
constexpr std::size_t kLongText = std::size_t{64} << 10;  // two a row
constexpr int kWorstVectors = 200;
constexpr int kWorstTuples = 1000;

// Values that differ from cell to cell and are the same on every run.
class Numbers {
 public:
  explicit Numbers(std::uint64_t seed = 88172645463325252u)
      : state_(seed != 0 ? seed : 1) {}
  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  std::uint32_t below(std::uint32_t n) {
    return static_cast<std::uint32_t>(next() % n);
  }

 private:
  std::uint64_t state_;
};

// The bytes written so far, in a buffer that goes to the file in large
// blocks; without a file it only counts them.
class Out {
 public:
  explicit Out(std::FILE* file) : file_(file) {
    if (file_ != nullptr) block_.resize(kFlushBytes);
  }
  void put(std::string_view s) {
    if (file_ == nullptr) {
      total_ += s.size();
      return;
    }
    if (used_ + s.size() > block_.size()) {
      flush();
      if (s.size() > block_.size()) return write(s);
    }
    std::memcpy(&block_[used_], s.data(), s.size());
    used_ += s.size();
  }
  void put(char c) { put(std::string_view(&c, 1)); }
  void put_number(std::uint64_t n) {
    char digits[24];
    int i = sizeof digits;
    do {
      digits[--i] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    put(std::string_view(digits + i, sizeof digits - i));
  }
  // Repeats `s` until `bytes` more bytes are written (the last copy may be
  // cut short).
  void repeat(std::string_view s, std::size_t bytes) {
    std::string block;
    while (block.size() < kFlushBytes) block.append(s);
    while (bytes > 0) {
      std::size_t n = bytes < block.size() ? bytes : block.size();
      put(std::string_view(block.data(), n));
      bytes -= n;
    }
  }
  void flush() {
    write(std::string_view(block_.data(), used_));
    used_ = 0;
  }
  std::size_t size() const { return total_ + used_; }
  bool failed() const { return failed_; }

 private:
  void write(std::string_view s) {
    total_ += s.size();
    if (file_ != nullptr && !s.empty() &&
        std::fwrite(s.data(), 1, s.size(), file_) != s.size()) {
      failed_ = true;
    }
  }

  std::FILE* file_;
  std::string block_;
  std::size_t used_ = 0;
  std::size_t total_ = 0;
  bool failed_ = false;
};

// A number as a spreadsheet writes it: "1234", "130.5", "-4.25", "1.5E+3".
void put_value_number(Out& out, Numbers& n) {
  switch (n.below(4)) {
    case 0:
      out.put_number(n.below(10000));
      break;
    case 1:
      out.put_number(n.below(1000));
      out.put(".5");
      break;
    case 2:
      out.put('-');
      out.put_number(n.below(100));
      out.put(".25");
      break;
    default:
      out.put_number(n.below(10));
      out.put(".5E+3");
      break;
  }
}

// The title, column labels and row names of a sheet: row 1 and 2 and
// column 1 hold texts, as a sheet's header and row names do.
bool holds_text(int column, int row) { return row <= 2 || column == 1; }

void put_cell_text(Out& out, int column, int row) {
  if (row == 1) {
    out.put(column == 1 ? "Quarterly figures" : "2024");
  } else if (row == 2) {
    out.put("Week ");
    out.put_number(static_cast<std::uint64_t>(column));
  } else {
    out.put("Store ");
    out.put_number(static_cast<std::uint64_t>(row));
  }
}

// --- SYLK ---------------------------------------------------------------

void put_sylk_header(Out& out, int columns, int rows) {
  out.put(
      "ID;PWXL;N;E\r\n"
      "P;PGeneral\r\nP;P0\r\nP;P0.00\r\nP;P#,##0.00\r\n"
      "P;FCalibri;M220;L9\r\nP;ECalibri;M220;L9\r\n"
      "F;P0;DG0G8;M300\r\nB;Y");
  out.put_number(static_cast<std::uint64_t>(rows));
  out.put(";X");
  out.put_number(static_cast<std::uint64_t>(columns));
  out.put(";D0 0 ");
  out.put_number(static_cast<std::uint64_t>(rows - 1));
  out.put(' ');
  out.put_number(static_cast<std::uint64_t>(columns - 1));
  out.put("\r\nO;L;D;V0;K47;G100 0.001\r\nF;W1 1 18\r\n");
}

// The texts of a sheet: ASCII, or UTF-8 with accented letters in every text
// and a note in every eighth column besides, as a European sheet holds them;
// or the same in Windows-1252, as older Windows programs write them.
enum class Texts { kAscii, kUtf8, kCp1252 };

constexpr int kNoteColumns = 8;

void put_utf8_cell_text(Out& out, int column, int row) {
  if (row == 1) {
    out.put(column == 1 ? "Quartalsums\u00e4tze K\u00f6ln" : "2024 \u20ac");
  } else if (row == 2) {
    out.put("Woche N\u00ba ");
    out.put_number(static_cast<std::uint64_t>(column));
  } else if (column == 1) {
    out.put("Filiale D\u00fcsseldorf ");
    out.put_number(static_cast<std::uint64_t>(row));
  } else {
    out.put("Stra\u00dfe gepr\u00fcft, \u00bd erledigt");
  }
}

// The same texts in Windows-1252.
void put_cp1252_cell_text(Out& out, int column, int row) {
  if (row == 1) {
    out.put(column == 1 ? "Quartalsums\xe4tze K\xf6ln" : "2024 \x80");
  } else if (row == 2) {
    out.put("Woche N\xba ");
    out.put_number(static_cast<std::uint64_t>(column));
  } else if (column == 1) {
    out.put("Filiale D\xfcsseldorf ");
    out.put_number(static_cast<std::uint64_t>(row));
  } else {
    out.put(
        "Stra\xdf"
        "e gepr\xfc"
        "ft, \xbd erledigt");
  }
}

// The value of a cell in a C record: a text between quotes or a number.
void put_sylk_value(Out& out, Numbers& n, int column, int row,
                    Texts texts = Texts::kAscii) {
  if (texts != Texts::kAscii &&
      (holds_text(column, row) || column % kNoteColumns == 0)) {
    out.put('"');
    if (texts == Texts::kUtf8) {
      put_utf8_cell_text(out, column, row);
    } else {
      put_cp1252_cell_text(out, column, row);
    }
    out.put('"');
  } else if (holds_text(column, row)) {
    out.put('"');
    put_cell_text(out, column, row);
    out.put('"');
  } else {
    put_value_number(out, n);
  }
}

// The fields that name a cell's place, ";X<column>" and ";Y<row>", in the
// order of the letters of `order`.
void put_positions(Out& out, const char* order, int column, int row) {
  for (const char* letter = order; *letter != '\0'; ++letter) {
    out.put(';');
    out.put(*letter);
    out.put_number(static_cast<std::uint64_t>(*letter == 'X' ? column : row));
  }
}

// The C record of a cell: its place as `order` names it, then its value.
void put_c_record(Out& out, Numbers& n, const char* order, int column, int row,
                  const char* line_end, Texts texts = Texts::kAscii) {
  out.put('C');
  put_positions(out, order, column, row);
  out.put(";K");
  put_sylk_value(out, n, column, row, texts);
  out.put(line_end);
}

// One row of a sheet: every cell a C record with its row, column and value,
// after the F record of its format.
void put_sylk_row(Out& out, Numbers& n, int columns, int row,
                  Texts texts = Texts::kAscii) {
  for (int column = 1; column <= columns; ++column) {
    out.put("F;P2;FG0G");
    put_positions(out, "X", column, row);
    out.put("\r\n");
    put_c_record(out, n, "YX", column, row, "\r\n", texts);
  }
}

// The number of rows of `columns` cells that make a text of about `bytes`.
template <typename PutRow>
int rows_for(std::size_t bytes, PutRow put_row) {
  Out counter(nullptr);
  Numbers n;
  int rows = 0;
  while (counter.size() < bytes) put_row(counter, n, ++rows);
  return rows;
}

void sylk_sheet(Out& out, int columns, int rows, Texts texts = Texts::kAscii) {
  put_sylk_header(out, columns, rows);
  Numbers n;
  for (int row = 1; row <= rows; ++row) {
    put_sylk_row(out, n, columns, row, texts);
  }
  out.put("E\r\n");
}

void sylk_dense(Out& out, std::size_t bytes, Texts texts) {
  auto row = [texts](Out& o, Numbers& n, int r) {
    put_sylk_row(o, n, kDenseColumns, r, texts);
  };
  sylk_sheet(out, kDenseColumns, rows_for(bytes, row), texts);
}

// One row of a sheet as the Gnumeric export writes it: the row named once,
// in its first record, the next records naming only their column. Its F
// records stand before all the C records, one a cell.
void put_gnumeric_formats(Out& out, int columns, int row) {
  for (int column = 1; column <= columns; ++column) {
    out.put("F;P0;SM1");
    put_positions(out, column == 1 ? "YX" : "X", column, row);
    out.put("\r\n");
  }
}

void put_gnumeric_row(Out& out, Numbers& n, int columns, int row) {
  for (int column = 1; column <= columns; ++column) {
    put_c_record(out, n, column == 1 ? "YX" : "X", column, row, "\r\n");
  }
}

void sylk_gnumeric(Out& out, std::size_t bytes) {
  auto row = [](Out& o, Numbers& n, int r) {
    put_gnumeric_formats(o, kDenseColumns, r);
    put_gnumeric_row(o, n, kDenseColumns, r);
  };
  int rows = rows_for(bytes, row);
  out.put("ID;PGnumeric;N;E\r\nP;PGeneral\r\nP;ECalibri;M240\r\n");
  for (int r = 1; r <= rows; ++r) put_gnumeric_formats(out, kDenseColumns, r);
  out.put("B;Y");
  out.put_number(static_cast<std::uint64_t>(rows));
  out.put(";X");
  out.put_number(static_cast<std::uint64_t>(kDenseColumns));
  out.put("\r\nO;A100 0.001000;L;V0\r\n");
  Numbers n;
  for (int r = 1; r <= rows; ++r) put_gnumeric_row(out, n, kDenseColumns, r);
  out.put("E\r\n");
}

// One row as the LibreOffice export writes it: the column before the row in
// every record, LF line ends, no other records.
void put_libreoffice_row(Out& out, Numbers& n, int columns, int row) {
  for (int column = 1; column <= columns; ++column) {
    put_c_record(out, n, "XY", column, row, "\n");
  }
}

void sylk_libreoffice(Out& out, std::size_t bytes) {
  auto row = [](Out& o, Numbers& n, int r) {
    put_libreoffice_row(o, n, kDenseColumns, r);
  };
  int rows = rows_for(bytes, row);
  out.put("ID;PCALCOOO32\n");
  Numbers n;
  for (int r = 1; r <= rows; ++r) put_libreoffice_row(out, n, kDenseColumns, r);
  out.put("E\n");
}

// Records of no fields, or blank lines, repeated.
void sylk_repeated(Out& out, std::size_t bytes, std::string_view line) {
  out.put("ID;PWXL;N;E\r\n");
  out.repeat(line, bytes);
  out.put("E\r\n");
}

// Cells in rows outside the table whose X values only a number reading
// reads (a blank before the digits): half of them while the largest column
// can still rise, half after column 51 is named.
void sylk_blank_columns(Out& out, std::size_t bytes) {
  const std::string_view record = "C;X 4;K1\r\n";
  const std::size_t half = bytes / 2 / record.size() * record.size();
  out.put("ID;PWXL;N;E\r\nC;Y1;X5;K1\r\nC;Y100;K1\r\n");
  out.repeat(record, half);
  out.put("C;Y2;X51;K1\r\nC;Y100;K1\r\n");
  out.repeat(record, half);
  out.put("E\r\n");
}

// Rows outside the table whose records alternate plain ones and ones that
// are not: one in two holds a text, a ";;", an X of a text or a Y of a
// blank and digits.
void sylk_alternating(Out& out, std::size_t bytes) {
  out.put("ID;PWXL;N;E\r\nC;Y1;X1;K\"Alternating\"\r\nC;Y100;X1;K1\r\n");
  const char* const unplain[] = {"C;X2;K\"East\"\r\n", "C;X3;Ka;;b\r\n",
                                 "C;X\"5\";K6\r\n", "C;Y\" 100\";X4;K7\r\n"};
  std::string block;
  for (const char* record : unplain) {
    block += "C;X5;K12.5\r\n";
    block += record;
  }
  out.repeat(block, bytes);
  out.put("E\r\n");
}

// A sheet of 99 rows, as wide as the size asks: its rows 52 to 99 lie
// outside the table, yet each is named with two digits.
void sylk_rows_to_99(Out& out, std::size_t bytes) {
  constexpr int kRows = 99;
  constexpr int kSample = 100;  // columns measured for a record's size
  auto row = [](Out& o, Numbers& n, int r, int columns) {
    put_gnumeric_row(o, n, columns, r);
  };
  Out counter(nullptr);
  Numbers sample;
  row(counter, sample, kRows, kSample);
  std::size_t per_column = counter.size() / kSample;
  int columns = static_cast<int>(bytes / kRows / per_column) + 1;
  out.put("ID;PGnumeric;N;E\r\n");
  Numbers n;
  for (int r = 1; r <= kRows; ++r) row(out, n, r, columns);
  out.put("E\r\n");
}

// Letters and blanks, no quote, no ";" and no line end.
void put_text_body(Out& out, std::size_t bytes) {
  out.repeat("lorem ipsum dolor sit amet ", bytes);
}

// One text in a cell that takes texts, running to the end of the input.
void sylk_long_text(Out& out, std::size_t bytes) {
  out.put("ID;PWXL;N;E\r\nC;Y2;X3;K\"");
  put_text_body(out, bytes);
}

// Rows of two texts of 64 KiB.
void sylk_texts(Out& out, std::size_t bytes) {
  out.put("ID;PWXL;N;E\r\n");
  for (int row = 1; out.size() < bytes; ++row) {
    for (int column = 1; column <= 2; ++column) {
      out.put("C;Y");
      out.put_number(static_cast<std::uint64_t>(row));
      out.put(";X");
      out.put_number(static_cast<std::uint64_t>(column));
      out.put(";K\"");
      put_text_body(out, kLongText);
      out.put("\"\r\n");
    }
  }
  out.put("E\r\n");
}

// --- DIF ----------------------------------------------------------------

void put_dif_header(Out& out, int vectors, int tuples) {
  out.put("TABLE\r\n0,1\r\n\"Sheet1\"\r\nVECTORS\r\n0,");
  out.put_number(static_cast<std::uint64_t>(vectors));
  out.put("\r\n\"\"\r\nTUPLES\r\n0,");
  out.put_number(static_cast<std::uint64_t>(tuples));
  out.put("\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n");
}

void put_dif_tuple(Out& out, Numbers& n, int vectors, int tuple) {
  out.put("-1,0\r\nBOT\r\n");
  for (int vector = 1; vector <= vectors; ++vector) {
    // The first tuple holds the labels.
    if (holds_text(vector, tuple + 1)) {
      out.put("1,0\r\n\"");
      put_cell_text(out, vector, tuple + 1);
      out.put("\"\r\n");
    } else {
      out.put("0,");
      put_value_number(out, n);
      out.put("\r\nV\r\n");
    }
  }
}

void put_dif_end(Out& out) { out.put("-1,0\r\nEOD\r\n"); }

void dif_sheet(Out& out, int vectors, int tuples) {
  put_dif_header(out, vectors, tuples);
  Numbers n;
  for (int tuple = 1; tuple <= tuples; ++tuple) {
    put_dif_tuple(out, n, vectors, tuple);
  }
  put_dif_end(out);
}

// A sheet whose tuples `put_tuple` writes.
template <typename PutTuple>
void dif_sheet_of(Out& out, int vectors, int tuples, PutTuple put_tuple) {
  put_dif_header(out, vectors, tuples);
  Numbers n;
  for (int tuple = 1; tuple <= tuples; ++tuple) put_tuple(out, n, tuple);
  put_dif_end(out);
}

void dif_dense(Out& out, std::size_t bytes) {
  auto tuple = [](Out& o, Numbers& n, int t) {
    put_dif_tuple(o, n, kDenseColumns, t);
  };
  dif_sheet(out, kDenseColumns, rows_for(bytes, tuple));
}

// A sheet of names: 200 columns of short strings in every tuple.
void dif_short_strings(Out& out, std::size_t bytes) {
  static const char* const kNames[] = {"Anna", "Ben", "Carla", "Dev", "Eli"};
  auto tuple = [](Out& o, Numbers& n, int) {
    o.put("-1,0\r\nBOT\r\n");
    for (int vector = 1; vector <= kDenseColumns; ++vector) {
      o.put("1,0\r\n\"");
      o.put(kNames[n.below(5)]);
      o.put("\"\r\n");
    }
  };
  dif_sheet_of(out, kDenseColumns, rows_for(bytes, tuple), tuple);
}

// One tuple of empty strings running to about the size.
void dif_empty_strings(Out& out, std::size_t bytes) {
  put_dif_header(out, kWorstVectors, kWorstTuples);
  out.put("-1,0\r\nBOT\r\n");
  constexpr std::string_view kEmpty = "1,0\r\n\"\"\r\n";
  out.repeat(kEmpty, bytes / kEmpty.size() * kEmpty.size());
  put_dif_end(out);
}

// Header items repeated before DATA to about the size: LABEL items of
// vector 1, each read and passed over.
void dif_header_items(Out& out, std::size_t bytes) {
  out.put(
      "TABLE\r\n0,1\r\n\"Sheet1\"\r\nVECTORS\r\n0,3\r\n\"\"\r\n"
      "TUPLES\r\n0,2\r\n\"\"\r\n");
  constexpr std::string_view kItem = "LABEL\r\n1,0\r\n\"Name\"\r\n";
  out.repeat(kItem, bytes / kItem.size() * kItem.size());
  out.put(
      "DATA\r\n0,0\r\n\"\"\r\n-1,0\r\nBOT\r\n1,0\r\n\"a\"\r\n"
      "0,1\r\nV\r\n0,2\r\nV\r\n");
  put_dif_end(out);
}

// The data after the first BOT: one line repeated.
void dif_repeated(Out& out, std::size_t bytes, std::string_view line) {
  put_dif_header(out, kWorstVectors, kWorstTuples);
  out.put("-1,0\r\nBOT\r\n");
  out.repeat(line, bytes);
  put_dif_end(out);
}

// One string in the first tuple, running to the end of the input.
void dif_long_string(Out& out, std::size_t bytes) {
  put_dif_header(out, kWorstVectors, kWorstTuples);
  out.put("-1,0\r\nBOT\r\n1,0\r\n\"");
  put_text_body(out, bytes);
}

// One number line running to about the size, in the first data line.
void dif_long_number(Out& out, std::size_t bytes) {
  put_dif_header(out, 1, 2);
  out.put("-1,0\r\nBOT\r\n1,0\r\n\"Label\"\r\n-1,0\r\nBOT\r\n0,");
  out.repeat("1234567890", bytes);
  out.put("\r\nV\r\n");
  put_dif_end(out);
}

// One number line of group separators running to about the size, in the
// first data line: every comma is dropped as it is written.
void dif_long_grouped_number(Out& out, std::size_t bytes) {
  constexpr std::string_view kGroup = ",234";
  put_dif_header(out, 1, 2);
  out.put("-1,0\r\nBOT\r\n1,0\r\n\"Label\"\r\n-1,0\r\nBOT\r\n0,1");
  out.repeat(kGroup, bytes / kGroup.size() * kGroup.size());
  out.put("\r\nV\r\n");
  put_dif_end(out);
}

// One string line full of quotes, doubled and not, running to about the
// size, in the label line: every quote is written as an apostrophe.
void dif_long_quoted_string(Out& out, std::size_t bytes) {
  constexpr std::string_view kSaid = "He said \"\"hi\"\" \"";
  put_dif_header(out, 2, 1);
  out.put("-1,0\r\nBOT\r\n1,0\r\n\"\"\r\n1,0\r\n\"");
  out.repeat(kSaid, bytes / kSaid.size() * kSaid.size());
  out.put("\"\r\n");
  put_dif_end(out);
}

// Tuples of two strings of 64 KiB.
void dif_texts(Out& out, std::size_t bytes) {
  // The count of tuples comes first: about the size over two strings.
  int tuples = static_cast<int>(bytes / (2 * kLongText)) + 1;
  put_dif_header(out, 2, tuples);
  for (int tuple = 1; tuple <= tuples; ++tuple) {
    out.put("-1,0\r\nBOT\r\n");
    for (int vector = 1; vector <= 2; ++vector) {
      out.put("1,0\r\n\"");
      put_text_body(out, kLongText);
      out.put("\"\r\n");
    }
  }
  put_dif_end(out);
}

// --- shapes -------------------------------------------------------------

struct Shape {
  const char* name;
  const char* extension;
  void (*write)(Out&, std::size_t);
};

const Shape kShapes[] = {
    {"sylk-dense", "syk",
     [](Out& o, std::size_t b) { sylk_dense(o, b, Texts::kAscii); }},
    {"sylk-dense-utf8", "syk",
     [](Out& o, std::size_t b) { sylk_dense(o, b, Texts::kUtf8); }},
    {"sylk-dense-cp1252", "syk",
     [](Out& o, std::size_t b) { sylk_dense(o, b, Texts::kCp1252); }},
    {"sylk-dense-gnumeric", "syk", sylk_gnumeric},
    {"sylk-dense-libreoffice", "syk", sylk_libreoffice},
    {"sylk-table", "syk",
     [](Out& o, std::size_t) { sylk_sheet(o, kTableSide, kTableSide); }},
    {"sylk-small", "syk",
     [](Out& o, std::size_t) { sylk_sheet(o, kSmallColumns, kSmallRows); }},
    {"sylk-c-records", "syk",
     [](Out& o, std::size_t b) { sylk_repeated(o, b, "C\r\n"); }},
    {"sylk-cr-lines", "syk",
     [](Out& o, std::size_t b) { sylk_repeated(o, b, "\r"); }},
    {"sylk-b-lines", "syk",
     [](Out& o, std::size_t b) { sylk_repeated(o, b, "B;Y3;X3\r\n"); }},
    {"sylk-x-texts", "syk",
     [](Out& o, std::size_t b) { sylk_repeated(o, b, "C;X\"5\"\r\n"); }},
    {"sylk-c-lines", "syk",
     [](Out& o, std::size_t b) { sylk_repeated(o, b, "C\n"); }},
    {"sylk-alternating", "syk", sylk_alternating},
    {"sylk-rows-to-99", "syk", sylk_rows_to_99},
    {"sylk-blank-columns", "syk", sylk_blank_columns},
    {"sylk-long-text", "syk", sylk_long_text},
    {"sylk-texts-64k", "syk", sylk_texts},
    {"dif-dense", "dif", dif_dense},
    {"dif-table", "dif",
     [](Out& o, std::size_t) { dif_sheet(o, kTableSide, kDifTableTuples); }},
    {"dif-small", "dif",
     [](Out& o, std::size_t) { dif_sheet(o, kSmallColumns, kSmallRows); }},
    {"dif-empty-lines", "dif",
     [](Out& o, std::size_t b) { dif_repeated(o, b, "\r\n"); }},
    {"dif-v-lines", "dif",
     [](Out& o, std::size_t b) { dif_repeated(o, b, "V\r\n"); }},
    {"dif-cr-lines", "dif",
     [](Out& o, std::size_t b) { dif_repeated(o, b, "\r"); }},
    {"dif-long-string", "dif", dif_long_string},
    {"dif-long-number", "dif", dif_long_number},
    {"dif-long-grouped-number", "dif", dif_long_grouped_number},
    {"dif-long-quoted-string", "dif", dif_long_quoted_string},
    {"dif-texts-64k", "dif", dif_texts},
    {"dif-short-strings", "dif", dif_short_strings},
    {"dif-empty-strings", "dif", dif_empty_strings},
    {"dif-header-items", "dif", dif_header_items},
};

const Shape* find_shape(std::string_view name) {
  for (const Shape& shape : kShapes) {
    if (name == shape.name) return &shape;
  }
  return nullptr;
}

int write_shape(const Shape& shape, std::size_t bytes, const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "make_inputs: cannot create %s\n", path);
    return 1;
  }
  Out out(file);
  shape.write(out, bytes);
  out.flush();
  if (std::fclose(file) != 0 || out.failed()) {
    std::fprintf(stderr, "make_inputs: cannot write %s\n", path);
    return 1;
  }
  return 0;
}

// --- mutations ----------------------------------------------------------

bool read_whole(const char* path, std::string* text) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char block[1 << 16];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) {
    text->append(block, n);
  }
  bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The tokens of a dictionary: each line `"..."` with \xNN, \" and \\.
void read_dictionary(const char* path, std::vector<std::string>* tokens) {
  std::string text;
  if (!read_whole(path, &text)) return;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    std::size_t open = line.find('"'), close = line.rfind('"');
    if (line.empty() || line[0] == '#' || open == std::string_view::npos ||
        close <= open) {
      continue;
    }
    std::string token;
    for (std::size_t i = open + 1; i < close; ++i) {
      if (line[i] == '\\' && i + 3 < close + 1 && line[i + 1] == 'x' &&
          hex_digit(line[i + 2]) >= 0 && hex_digit(line[i + 3]) >= 0) {
        token += static_cast<char>(hex_digit(line[i + 2]) * 16 +
                                   hex_digit(line[i + 3]));
        i += 3;
      } else if (line[i] == '\\' && i + 1 < close) {
        token += line[++i];
      } else {
        token += line[i];
      }
    }
    if (!token.empty()) tokens->push_back(token);
  }
}

// Tokens of both kinds of text beyond the dictionaries: line ends, record
// and field openings, long numbers, a line break as one producer writes it.
const char* const kTokens[] = {
    "\r\n",
    "\n",
    "\r",
    ";",
    ";;",
    "\"",
    "\";",
    "\";;",
    "C;",
    "C;X",
    "C;Y",
    ";K\"",
    ";K",
    "B;Y",
    ";X",
    "E\r\n",
    "F;",
    "ID;P",
    "\x1b :",
    "\x1a",
    "-1,0",
    "BOT",
    "EOD",
    "V",
    "0,",
    "1,0",
    "2,0",
    "TABLE",
    "LABEL",
    "DATA",
    "VECTORS",
    "TUPLES",
    "TRUE",
    "#DIV/0!",
    "51",
    "52",
    "0",
    "1",
    "2",
    "32767",
    "65536",
    "\xef\xbb\xbf",
    "-1.23456789012346E+019",
    "9.99999999999999999999E+019",
};

void mutate_once(std::string& text, Numbers& n,
                 const std::vector<std::string>& tokens) {
  std::size_t size = text.size();
  auto at = [&](std::size_t extra) {
    return static_cast<std::size_t>(n.next() % (size + extra));
  };
  switch (n.below(9)) {
    case 0:  // a byte changed
      if (size > 0) text[at(0)] = static_cast<char>(n.below(256));
      break;
    case 1:  // a token put in
    case 2:
      text.insert(at(1),
                  tokens[n.below(static_cast<std::uint32_t>(tokens.size()))]);
      break;
    case 3:  // a token written over the bytes there
      if (size > 0) {
        const std::string& t =
            tokens[n.below(static_cast<std::uint32_t>(tokens.size()))];
        text.replace(at(0), t.size(), t);
      }
      break;
    case 4:  // a stretch taken out
      if (size > 0) {
        std::size_t pos = at(0);
        text.erase(pos, 1 + n.below(64));
      }
      break;
    case 5:  // a stretch doubled
      if (size > 0) {
        std::size_t pos = at(0);
        std::string part = text.substr(pos, 1 + n.below(256));
        text.insert(pos, part);
      }
      break;
    case 6:  // cut short
      text.resize(at(1));
      break;
    case 7: {  // every line end written another way
      static const char* const kEnds[] = {"\r\n", "\n", "\r"};
      const char* end = kEnds[n.below(3)];
      std::string out;
      out.reserve(text.size());
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
          if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
          }
          out += end;
        } else {
          out += text[i];
        }
      }
      text.swap(out);
      break;
    }
    default: {  // a line repeated, as a long run of the same record
      if (size == 0) break;
      std::size_t start = text.rfind('\n', at(0));
      start = start == std::string::npos ? 0 : start + 1;
      std::size_t end = text.find('\n', start);
      end = end == std::string::npos ? text.size() : end + 1;
      std::string line = text.substr(start, end - start);
      std::string run;
      for (std::uint32_t i = 1 + n.below(200); i > 0; --i) run += line;
      text.insert(start, run);
      break;
    }
  }
}

int mutate(int argc, char** argv) {
  if (argc < 6) return 2;
  const char* seed_path = argv[2];
  long count = std::strtol(argv[3], nullptr, 10);
  Numbers n(std::strtoull(argv[4], nullptr, 10) * 2654435761u + 1);
  std::string dir = argv[5];
  std::vector<std::string> tokens(std::begin(kTokens), std::end(kTokens));
  for (int i = 6; i < argc; ++i) read_dictionary(argv[i], &tokens);

  std::string seed;
  if (!read_whole(seed_path, &seed)) {
    std::fprintf(stderr, "make_inputs: cannot read %s\n", seed_path);
    return 1;
  }
  std::string base = seed_path;
  base = base.substr(base.find_last_of('/') + 1);
  std::string extension;
  if (std::size_t dot = base.find_last_of('.'); dot != std::string::npos) {
    extension = base.substr(dot);
    base.resize(dot);
  }
  for (long i = 0; i < count; ++i) {
    std::string text = seed;
    for (std::uint32_t m = 1 + n.below(4); m > 0; --m) {
      mutate_once(text, n, tokens);
    }
    std::string path = dir + "/" + base + "-m" + std::to_string(i) + extension;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file != nullptr &&
              std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file != nullptr && std::fclose(file) != 0) ok = false;
    if (!ok) {
      std::fprintf(stderr, "make_inputs: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

// --- texts of random lines ---------------------------------------------

const char* const kSylkLines[] = {
    "C;Y1;X1;K\"Title\"",
    "C;X2;K\"Second\"",
    "C;Y2;X1;K\"Label\"",
    "C;X3;K12",
    "C;Y3;X1;K\"Row\"",
    "C;X2;K-4.25",
    "C;K1.5E+3",
    "C;Y4;K\"open text",
    "continued line\"",
    "more of it",
    "end\";X4",
    "C;X1;K\"a\"\"b\"",
    "C;K\"He said \"hi\"\"",
    "C;K\"x\";;y\"",
    "C;KTRUE",
    "C;K#N/A",
    "C;KFALSE;X5",
    "C;K#DIV/0!",
    "C;K-1.23456789012346E+019",
    "C;K9.99999999999999999999E+019",
    "C;K123456789012345678901234",
    "C;K0.000000000000000000001",
    "C;K\"abcdefghijklmnopqrstuvwxyz\"",
    "C;EIF(A1;;\"K\";;1);K2",
    "C;K\"esc\x1b :line\"",
    "C;X55;K1",
    "C;Y52;K\"x\"",
    "C;X0;Y0;Kz",
    "C;X1;Y1",
    "C;Y1;X2",
    "C;X2;Y2",
    "C;X3;Y4",
    "C;Y40;X2",
    "C;X51;K\"z\"",
    "C;X32768;K1",
    "C;Y-3;K2",
    "C;X 7;K3",
    "C;X51;Y51;K\"far\"",
    "C;Y50;X50;K5",
    "C;X1",
    "C;Y2",
    "C;Y3;X2;K7",
    "C;Y2;X3;K\"t\"",
    "C;Y123;X4;K1",
    "C;Y12345678;X2;K1",
    "C;Y0012;X3;K2",
    "C;Y1a;X2;K3",
    "C;Y4;X1b2;K4",
    "C;Y2;X3;K;;4",
    "C;Y3;X1;K1234567890123456789012",
    "C;Y3;X1;K",
    "C;Y;X1;K5",
    "Cx",
    "C",
    "C;",
    "C;;",
    "C;K",
    "C;K\"",
    "F;P0;FG0G;X3",
    "F;W1 1 18",
    "B;Y5;X4",
    "B;X60;Y2",
    "B;Y0;X0",
    "B;",
    "P;PGeneral",
    "O;L;D;V0",
    "NN;Nname",
    "ID;Pagain",
    "Ex",
    "",
    "K\"loose",
    ";X3",
    "\"",
    "\x1a",
    "C;K\xff\xfe",
};

const char* const kDifLines[] = {
    "-1,0",   "-1,0",     "BOT",       "BOT",        "EOD",     "0,12",
    "0,-3.5", "0,1.5E+3", "0,",        "0,TRUE",     "1,0",     "1,0",
    "2,0",    "001,0",    "00,5",      "V",          "V",       "NA",
    "TRUE",   "ERROR",    "\"text\"",  "\"open",     "close\"", "\"a\"\"b\"",
    "\"\"",   "plain",    "- 2 boxes", "EOD Friday", "B",       "Bolts",
    "",       "",         "D",         "DATA",       "-",       "-1,0x",
    "-5",     "EODX",     "E",         "\"",         "LABEL",   "VECTORS",
    "TUPLES", "0,3",      "12,3",
};

const char* const kCounts[] = {"0", "1", "2", "3", "5", "50", "51", "52"};

template <std::size_t N>
const char* pick(Numbers& n, const char* const (&from)[N]) {
  return from[n.below(N)];
}

// A DIF table of random size whose values are numbers, strings and strings
// over several lines, its counts written either way round.
std::string random_table(Numbers& n) {
  static const char* const kValues[] = {
      "0,12\nV",
      "0,-3\nNA",
      "1,0\n\"text\"",
      "1,0\n\"two\nlines\"",
      "1,0\n\"Packing:\n- 2 boxes\nEOD Friday\"",
      "1,0\n\"B line\nBOT\"",
      "1,0\nplain",
      "2,0\n\"x\"\"y\"",
  };
  int vectors = 1 + static_cast<int>(n.below(6));
  int tuples = 1 + static_cast<int>(n.below(6));
  bool swapped = n.below(2) == 0;
  std::string text =
      "TABLE\n0,1\n\"T\"\nVECTORS\n0," +
      std::to_string(swapped ? tuples : vectors) + "\n\"\"\nTUPLES\n0," +
      std::to_string(swapped ? vectors : tuples) + "\n\"\"\nDATA\n0,0\n\"\"\n";
  for (int t = 0; t < tuples; ++t) {
    text += "-1,0\nBOT\n";
    for (int v = 0; v < vectors; ++v) {
      text += pick(n, kValues);
      text += '\n';
    }
  }
  text += "-1,0\nEOD\n";
  if (n.below(3) == 0) {  // CR LF line ends
    std::string crlf;
    for (char c : text)
      crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    text.swap(crlf);
  }
  return text;
}

std::string random_text(bool sylk, Numbers& n) {
  if (!sylk && n.below(4) == 0) return random_table(n);
  static const char* const kEnds[] = {"\r\n", "\n", "\r"};
  const char* file_end = kEnds[n.below(3)];
  bool mixed = n.below(8) == 0;
  std::vector<std::string> lines;
  if (sylk) {
    lines.push_back("ID;PWXL;N;E");
  } else {
    lines.insert(lines.end(),
                 {"TABLE", "0,1", "\"Title\"", "VECTORS",
                  std::string("0,") + pick(n, kCounts), "\"\"", "TUPLES",
                  std::string("0,") + pick(n, kCounts), "\"\""});
    for (std::uint32_t i = n.below(4); i > 0; --i) {
      lines.insert(lines.end(),
                   {"LABEL", std::string(pick(n, kCounts)) + ",0", "\"Lab\""});
    }
    lines.insert(lines.end(), {"DATA", "0,0", "\"\""});
  }
  // Mostly short texts, now and then a long one; the ends of the data are
  // rare, so that most of a text is read.
  std::uint32_t count =
      n.below(10) == 0 ? 1 + n.below(20000) : 1 + n.below(300);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (n.below(400) == 0) {
      lines.push_back(sylk ? "E" : n.below(2) == 0 ? "\x1a" : "EOD");
    } else if (!sylk && n.below(6) == 0) {  // a tuple begins
      lines.insert(lines.end(), {"-1,0", "BOT"});
    } else {
      lines.push_back(sylk ? pick(n, kSylkLines) : pick(n, kDifLines));
    }
  }
  if (n.below(4) != 0) {
    if (sylk) {
      lines.push_back("E");
    } else {
      lines.insert(lines.end(), {"-1,0", "EOD"});
    }
  }
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += mixed ? kEnds[n.below(3)] : file_end;
  }
  if (n.below(5) == 0) text.resize(n.next() % (text.size() + 1));
  return text;
}

int random_lines(int argc, char** argv) {
  if (argc != 6) return 2;
  bool sylk = std::strcmp(argv[2], "sylk") == 0;
  long count = std::strtol(argv[3], nullptr, 10);
  Numbers n(std::strtoull(argv[4], nullptr, 10) * 2654435761u + 7);
  for (long i = 0; i < count; ++i) {
    std::string text = random_text(sylk, n);
    std::string path = std::string(argv[5]) + "/lines-" + std::to_string(i) +
                       (sylk ? ".syk" : ".dif");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file != nullptr &&
              std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file != nullptr && std::fclose(file) != 0) ok = false;
    if (!ok) {
      std::fprintf(stderr, "make_inputs: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: make_inputs --shapes\n"
               "       make_inputs SHAPE BYTES FILE\n"
               "       make_inputs --mutate SEED_FILE COUNT RANDOM DIR "
               "[DICTIONARY...]\n"
               "       make_inputs --lines sylk|dif COUNT RANDOM DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--shapes") == 0) {
    for (const Shape& shape : kShapes) {
      std::printf("%s %s\n", shape.name, shape.extension);
    }
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--mutate") == 0) {
    int status = mutate(argc, argv);
    return status == 2 ? usage() : status;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--lines") == 0) {
    int status = random_lines(argc, argv);
    return status == 2 ? usage() : status;
  }
  if (argc != 4) return usage();
  const Shape* shape = find_shape(argv[1]);
  if (shape == nullptr) {
    std::fprintf(stderr, "make_inputs: no shape %s\n", argv[1]);
    return 2;
  }
  return write_shape(*shape, std::strtoull(argv[2], nullptr, 10), argv[3]);
}
