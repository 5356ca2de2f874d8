#include "sylk/sylk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "asc/asc.h"
#include "sylk/reader.h"
#include "tests/asc_check.h"
#include "tests/line_break_cases.h"
#include "tests/line_forms.h"
#include "tests/read_file.h"
#include "tests/sales_sheet.h"

namespace {

std::string sheet(std::string_view body) {
  return kSalesHeader + std::string(body);
}

// The table text of `input` read with the quick reading of C records or
// field by field.
std::string convert(std::string_view input, sylk::Reading reading) {
  return sylk::sylk_conversion(input, reading).text.str();
}

std::string convert_field_by_field(std::string_view input) {
  return convert(input, sylk::Reading::kFieldByField);
}

// The two readings, each named for the trace of a failure.
const std::pair<const char*, sylk::Reading> kReadings[] = {
    {"quick reading", sylk::Reading::kQuick},
    {"field by field", sylk::Reading::kFieldByField}};

struct Case {
  const char* name;
  std::string input;
  std::string expected;  // empty: not convertible
};

// Whether `input` ends with an E record on its last line.
bool ends_with_end_record(const std::string& input) {
  std::size_t last = input.find_last_not_of("\r\n");
  return last != std::string::npos && input[last] == 'E' &&
         (last == 0 || input[last - 1] == '\r' || input[last - 1] == '\n');
}

// Each case converts the same as written and with its line ends written as
// CR LF, LF or CR alone, with either reading of C records; and, where it
// ends with an E record, with a line of 64 blanks and tabs after that, which
// leaves that record the end and gives every record a block of input ahead.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::string>> forms = {
        {"as written", c.input}};
    for (const char* end : {"\r\n", "\n", "\r"}) {
      std::string form = with_line_ends(c.input, end);
      if (form != c.input) forms.emplace_back(end, form);
    }
    for (std::size_t i = 0, n = forms.size(); i < n; ++i) {
      if (ends_with_end_record(forms[i].second)) {
        forms.emplace_back(forms[i].first + ", a long line after its end",
                           forms[i].second + std::string(32, ' ') +
                               std::string(32, '\t') + "\r\n");
      }
    }
    for (const auto& [form, input] : forms) {
      SCOPED_TRACE(testing::PrintToString(form));
      for (const auto& [reading_name, reading] : kReadings) {
        SCOPED_TRACE(reading_name);
        std::string out = convert(input, reading);
        EXPECT_EQ(out, c.expected);
        if (!out.empty()) {
          EXPECT_EQ(asc_shape_error(out, asc::kMaxSylkDataLines), "");
        }
      }
    }
  }
}

TEST(Sylk, ConvertsTheSalesSheetWhateverItsLineEnds) {
  run_cases({
      {"with its bounds record", sheet(std::string(kSalesBounds) + kSalesBody),
       kSalesTable},
      // Without its bounds record the table spans the cells named.
      {"without its bounds record", sheet(kSalesBody), kSalesTable},
  });
}

TEST(Sylk, RefusesTextsWithoutTheHeader) {
  for (const char* input : {"", "I", "ID;", "ID;X\r\nE\r\n", "id;p\r\nE\r\n",
                            " ID;P\r\nE\r\n", "C;Y1;X1;K1\r\nE\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(input));
    EXPECT_EQ(convert_sylk(input), "");
  }
}

TEST(Sylk, TheRestOfTheHeaderLineIsNoRecord) {
  std::string row3 = ",\r\n\r\n5\r\n\x1a";
  run_cases({
      {"a producer name beginning with E", "ID;PEXPORT\r\nC;Y3;X1;K5\r\nE\r\n",
       row3},
      {"a bounds record after the P", "ID;PB;Y9;X9\r\nC;Y3;X1;K5\r\nE\r\n",
       row3},
      {"a cell record after the P", "ID;PC;Y5;X2;K9\r\nC;Y3;X1;K5\r\nE\r\n",
       row3},
  });
}

TEST(Sylk, TellsWhyATextIsRefused) {
  for (const char* input :
       {"", "ID;", "ID;X\r\nE\r\n", "C;Y1;X1;K1\r\nE\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(input));
    asc::Conversion c = sylk_conversion(input);
    EXPECT_EQ(c.refusal, asc::Refusal::kNoSylkHeader);
    EXPECT_FALSE(c.converted());
    EXPECT_TRUE(c.text.empty());
  }
  asc::Conversion c = sylk_conversion("ID;P");
  EXPECT_EQ(c.refusal, asc::Refusal::kNone);
  EXPECT_EQ(c.text.str(), "\x1a");
}

TEST(Sylk, TableBounds) {
  std::string full_title = " ,\r\n";
  std::string full_labels = std::string(49, ',') + "\r\n";
  std::string full_data = lines(49, std::string(50, ',') + "\r\n");
  run_cases({
      {"no cells at all gives the end byte alone", sheet("E\r\n"), "\x1a"},
      {"header alone", "ID;P", "\x1a"},
      {"bounds without columns give empty lines", sheet("B;Y3\r\nE\r\n"),
       ",\r\n\r\n\r\n\x1a"},
      {"a row named alone sets the length", sheet("C;Y25\r\nE\r\n"),
       ",\r\n" + lines(24, "\r\n") + "\x1a"},
      {"bounds above the table are cut to 51 by 51",
       sheet("B;Y60;X70\r\nC;Y3;X52;K9\r\nE\r\n"),
       full_title + full_labels + full_data + "\x1a"},
      {"bounds keep cells beyond them out",
       sheet("B;Y3;X2\r\nC;Y3;X1;K1;X2;K2;X3;K3\r\nC;Y4;X1;K4\r\nE\r\n"),
       " ,\r\n\r\n1,2\r\n\x1a"},
      {"one column",
       sheet("B;Y4;X1\r\nC;Y1;X1;K\"T\"\r\nC;Y2;X1;K\"L\"\r\n"
             "C;X2;K\"M\"\r\nC;Y3;X1;K5\r\nC;Y4;X1;K6\r\nE\r\n"),
       "T,\r\nL\r\n5\r\n6\r\n\x1a"},
      {"title without its second cell keeps the blank",
       sheet("C;Y1;X1;K\"Title\"\r\nC;Y2;X2;K\"A\"\r\nE\r\n"),
       "Title ,\r\nA\r\n\x1a"},
      {"numbers in row 1 beyond column 2 are not written",
       sheet("C;Y1;X1;K\"T\";X2;K\"S\";X3;K7\r\nC;Y2;X3;K\"B\"\r\nE\r\n"),
       "T S,\r\n,B\r\n\x1a"},
      {"a bounds record of zero is raised to one",
       sheet("B;Y0;X0\r\nC;Y1;X1;K\"T\";X2;K\"S\"\r\nE\r\n"), "T,\r\n\x1a"},
      {"without bounds a cell below row 51 stretches the table no further",
       sheet("C;Y51;X1;K1\r\nC;Y52;X1;K2\r\nE\r\n"),
       ",\r\n\r\n" + lines(48, "\r\n") + "1\r\n\x1a"},
      {"column 51 reached through a cell", sheet("C;Y3;X51;K7\r\nE\r\n"),
       full_title + full_labels + std::string(50, ',') + "7\r\n\x1a"},
      {"column 51 named before the row", sheet("C;X51;Y3;K7\r\nE\r\n"),
       full_title + full_labels + std::string(50, ',') + "7\r\n\x1a"},
  });
}

TEST(Sylk, WhichCellsTakeTexts) {
  run_cases({
      {"a text in a data cell is not taken, nor the rest of its line",
       sheet("C;Y3;X1;K\"Jan\"\r\nC;Y3;X2;K\"East\";X3;K5\r\n"
             "C;Y3;X3;K6\r\nE\r\n"),
       " ,\r\n,\r\nJan,,6\r\n\x1a"},
      {"texts in column 1 and the label line are taken",
       sheet("C;Y2;X1;K\"a\";X3;K\"c\"\r\nC;Y4;X1;K\"d\"\r\nE\r\n"),
       " ,\r\na,c\r\n,,\r\nd,,\r\n\x1a"},
      {"a text in row 1 beyond column 2 is not taken, nor the rest of its line",
       sheet("C;Y1;X1;K\"T\";X3;K\"x\";X2;K\"S\"\r\nE\r\n"), "T ,\r\n\x1a"},
      {"a text beyond the table ends its record",
       sheet("C;Y3;X1;K1\r\nC;Y60;X2;K\"East\";Y4\r\nE\r\n"),
       " ,\r\n\r\n1,\r\n\x1a"},
      {"numbers stand in any cell",
       sheet("C;Y1;X1;K1;X2;K2\r\nC;Y2;X1;K3;X2;K4;X3;K5\r\nE\r\n"),
       "1 2,\r\n34,5\r\n\x1a"},
  });
}

TEST(Sylk, Values) {
  std::string at_row3 = ",\r\n\r\n";
  run_cases({
      {"a plain value keeps 21 characters and ends its record",
       sheet("C;Y3;X1;K12345678901234567890x234567890;X2;K5\r\nE\r\n"),
       at_row3 + "12345678901234567890x\r\n\x1a"},
      {"a text cut at 21 characters ends its record whatever follows",
       sheet("C;Y3;X1;K\"Total of the year, in EUR\"\r\nC;Y4;X1;K7\r\n"
             "E\r\n"),
       at_row3 + "Total of the year, in\r\n7\r\n\x1a"},
      {"a text of exactly 21 characters is whole; its line is passed over",
       sheet("C;Y3;X1;K\"ABCDEFGHIJKLMNOPQRSTU\";X2;K5\r\nE\r\n"),
       at_row3 + "ABCDEFGHIJKLMNOPQRSTU\r\n\x1a"},
      {"a plain value of 21 characters is not cut",
       sheet("C;Y3;X1;K123456789012345678901;X2;K5\r\nE\r\n"),
       " ,\r\n\r\n123456789012345678901,5\r\n\x1a"},
      {"an empty text leaves the cell as it was",
       sheet("C;Y3;X1;K\"A\"\r\nC;Y3;X1;K\"\"\r\nE\r\n"),
       at_row3 + "A\r\n\x1a"},
      {"a later value replaces an earlier one",
       sheet("C;Y3;X1;K\"A\"\r\nC;Y3;X1;K7\r\nE\r\n"), at_row3 + "7\r\n\x1a"},
      {"a shorter later value replaces all of an earlier one",
       sheet("C;Y3;X1;K12345\r\nC;Y3;X1;K7\r\nE\r\n"), at_row3 + "7\r\n\x1a"},
      {"a zero byte ends a cell's text",
       sheet("C;Y3;X1;K\"ab" + std::string(1, '\0') + "cd\"\r\nC;Y4;X1;K12" +
             std::string(1, '\0') + "3\r\nE\r\n"),
       at_row3 + "ab\r\n12\r\n\x1a"},
      {"a value that begins with a zero byte leaves the cell empty",
       sheet("C;Y3;X1;K5\r\nC;Y3;X1;K\"" + std::string(1, '\0') +
             "x\"\r\nE\r\n"),
       at_row3 + "\r\n\x1a"},
      {"an empty plain value leaves the cell as it was",
       sheet("C;Y3;X1;K5\r\nC;Y3;X1;K\r\nE\r\n"), at_row3 + "5\r\n\x1a"},
      {"a doubled semicolon in a text is one semicolon",
       sheet("C;Y3;X1;K\"Label;; semi\"\r\nE\r\n"),
       at_row3 + "Label; semi\r\n\x1a"},
      {"a doubled semicolon counts once toward the 21",
       sheet("C;Y3;X1;K\"12345678901234567;;901\"\r\nE\r\n"),
       at_row3 + "12345678901234567;901\r\n\x1a"},
      {"an unclosed quote ends with its line",
       sheet("C;Y3;X1;K\"abc\r\nC;Y4;X1;K7\r\nE\r\n"),
       at_row3 + "abc\r\n7\r\n\x1a"},
      {"commas and 0xFF bytes are kept as they stand",
       sheet("C;Y3;X1;K\"a,\xff"
             "b\"\r\nP;P\xff\xff\r\nC;Y4;X1;K\xff"
             "1\r\n"
             "E\r\n"),
       at_row3 + "a,\xff"
                 "b\r\n\xff"
                 "1\r\n\x1a"},
      {"other fields are read and dropped",
       sheet("C;Y3;X1;N;K5;ERC[-1]*2;P1\r\nE\r\n"), at_row3 + "5\r\n\x1a"},
      {"a formula cut at 21 characters ends its record, whatever follows",
       sheet("C;Y3;X2;K10;EAVERAGE(R1C1:R10C1)-AVERAGE(R1C2:R10C2)\r\n"
             "C;Y4;X1;K7\r\nE\r\n"),
       " ,\r\n\r\n,10\r\n7,\r\n\x1a"},
  });
}

TEST(Sylk, CellPositions) {
  std::string at_row3 = ",\r\n\r\n";
  run_cases({
      {"K takes the position of the fields before it",
       sheet("C;Y3;X1;K1\r\nC;K2;X2;Y4\r\nE\r\n"), " ,\r\n\r\n2,\r\n,\r\n\x1a"},
      {"a K before any position is not stored", sheet("C;K5;Y3;X1\r\nE\r\n"),
       at_row3 + "\r\n\x1a"},
      {"positions below 1 count as 1", sheet("C;Y3;X0;K4\r\nC;X-7;K5\r\nE\r\n"),
       at_row3 + "5\r\n\x1a"},
      {"a position of 0 counts as 1", sheet("C;Y0;X0;K4\r\nE\r\n"),
       "4,\r\n\x1a"},
      {"huge columns name no stored cell",
       sheet("C;Y3;X1;K1\r\nC;X40000;K7\r\nC;X65537;K8\r\nC;X70000;K9\r\n"
             "C;X18446744073709551617;K6\r\nE\r\n"),
       at_row3 + "1\r\n\x1a"},
      {"huge bounds are cut to 51 columns", sheet("B;Y3;X40000\r\nE\r\n"),
       " ,\r\n" + std::string(49, ',') + "\r\n" + std::string(50, ',') +
           "\r\n\x1a"},
      {"a huge column after a stored value names no stored cell",
       sheet("C;Y3;X1;K1;X18446744073709551617;K5\r\nE\r\n"),
       at_row3 + "1\r\n\x1a"},
      {"bounds beyond 64 bits are cut to 51 columns",
       sheet("B;Y3;X18446744073709551617\r\nE\r\n"),
       " ,\r\n" + std::string(49, ',') + "\r\n" + std::string(50, ',') +
           "\r\n\x1a"},
      {"blanks, tabs and a plus sign before a number",
       sheet("C;Y \t+3;X  1;K9\r\nE\r\n"), at_row3 + "9\r\n\x1a"},
      {"positions written with leading zeros",
       sheet("C;Y0004;X003;K7\r\nE\r\n"), " ,\r\n,\r\n,,\r\n,,7\r\n\x1a"},
      {"a position is read up to the first byte that is no digit",
       sheet("C;Y3:;X1/;K8\r\nC;Y2;X2;K9\r\nE\r\n"), " ,\r\n9\r\n8,\r\n\x1a"},
      {"positions of many bytes, beyond the table or within it",
       sheet("C;Y3;X1;K1\r\nC;Y1234567;X1;K2\r\nC;X2;K3\r\n"
             "C;Y00000004;X1;K4\r\nC;Y1a5;X1;K5\r\nE\r\n"),
       "5 ,\r\n\r\n1,\r\n4,\r\n\x1a"},
      {"a position longer than a cell ends its record",
       sheet("C;Y3;X1;K1\r\nC;Y1234567890123456789012;X5;K2\r\nE\r\n"),
       at_row3 + "1\r\n\x1a"},
      {"a position written as a text not taken keeps the value read before",
       sheet("C;X2;Y\"t\"\r\nC;K7\r\nE\r\n"), " ,\r\n7\r\n\x1a"},
      {"a position of one byte that is no digit counts as 1",
       sheet("C;Y3;Xb;K8\r\nC;Ya;X2;K7\r\nE\r\n"), " 7,\r\n\r\n8,\r\n\x1a"},
      {"a column beyond the table carries over to the next record",
       sheet("C;Y0003;X010;K1\r\nC;Y9999;X999;K2\r\nC;Y2;K3\r\nE\r\n"),
       " ,\r\n" + std::string(8, ',') + "\r\n" + std::string(9, ',') +
           "1\r\n\x1a"},
  });
}

// Records in rows outside the table store nothing; what they still change,
// and what makes a record after them count, is kept. Each sheet names a
// row outside the table first and then its records.
TEST(Sylk, RecordsInRowsOutsideTheTable) {
  const std::string outside = "C;Y3;X1;K1\r\nC;Y100;X1;K9\r\n";
  const std::string row3 = ",\r\n\r\n1\r\n6\r\n\x1a";
  // Bounds of 3 by 4 keep the table small while column 51 is named.
  const std::string widest = "B;Y4;X3\r\nC;Y3;X51;K1\r\nC;Y100;X1;K9\r\n";
  const std::string at_column3 = " ,\r\n,\r\n,,\r\n,,6\r\n\x1a";
  run_cases({
      {"the last row of the table is within it, the next outside",
       sheet("C;Y51;X1;K1\r\nC;X2;K2\r\nC;X3;K3\r\nC;Y52;X4;K4\r\nC;X5;K5\r\n"
             "E\r\n"),
       " ,\r\n,,,\r\n" + lines(48, ",,,,\r\n") + "1,2,3,,\r\n\x1a"},
      {"a row named within the table again",
       sheet(outside + "C;X2;K9\r\nC;Y4;X2;K5\r\nE\r\n"),
       " ,\r\n\r\n1,\r\n,5\r\n\x1a"},
      {"the column of the last X carries over",
       sheet(outside + "C;X3;K9\r\nC;Y4;K6\r\nE\r\n"),
       " ,\r\n,\r\n1,,\r\n,,6\r\n\x1a"},
      {"an X that is not the last raises the largest column",
       sheet(outside + "C;X5;K9\r\nC;X2;K9\r\nE\r\n"),
       " ,\r\n,,,\r\n1,,,,\r\n\x1a"},
      {"an X in a later field raises the largest column",
       sheet(outside + "C;K9;X5\r\nC;X2;K9\r\nE\r\n"),
       " ,\r\n,,,\r\n1,,,,\r\n\x1a"},
      {"an X among many records raises the largest column",
       sheet(outside + "C;X2;K9\r\nC;X5;K9\r\n" + lines(8, "C;X2;K9\r\n") +
             "E\r\n"),
       " ,\r\n,,,\r\n1,,,,\r\n\x1a"},
      {"an X that only a number reading reads",
       sheet(outside + "C;X 4;K9\r\nC;Y4;K6\r\nE\r\n"),
       " ,\r\n,,\r\n1,,,\r\n,,,6\r\n\x1a"},
      {"a text holding fields",
       sheet(outside + "C;K\"a;X3;K1\"\r\nC;Y4;K6\r\nE\r\n"), row3},
      {"a ;; in a value", sheet(outside + "C;K5;;X3\r\nC;Y4;K6\r\nE\r\n"),
       row3},
      {"a value longer than a cell ends its record",
       sheet(outside + "C;K" + std::string(24, 'a') +
             ";X3\r\nC;Y4;K6\r\nE\r\n"),
       row3},
      {"another record's fields",
       sheet(outside + "F;X3;Y4\r\nC;Y4;K6\r\nE\r\n"), row3},
      {"another record's X after the last X of a cell",
       sheet(outside + "F;P0;X3\r\nC;Y4;K6\r\nE\r\n"), row3},
      {"a C; within the line of another record after the last X",
       sheet(outside + "C;X3;K9\r\nF;PC;X2\r\nC;Y4;K6\r\nE\r\n"),
       " ,\r\n,\r\n1,,\r\n,,6\r\n\x1a"},
      {"a C; within another record's line, the largest column reached",
       sheet(widest + "C;X3;K9\r\nF;PC;X2\r\nC;Y4;K6\r\nE\r\n"), at_column3},
      {"a C; within the line of another record",
       sheet(outside + "F;PC;X5\r\nC;Y4;K6\r\nE\r\n"), row3},
      {"another record's X, the largest column reached",
       sheet(widest + "C;X3;K9\r\nF;X2\r\nC;Y4;K6\r\nE\r\n"), at_column3},
      {"a C that no ; follows, at the start of a line or within it",
       sheet(outside + "CX;X3\r\nCXCX;X3;K1\r\nC;Y4;K6\r\nE\r\n"), row3},
      {"a row of two digits outside the table",
       sheet(outside + "C;Y60;X2;K2\r\nC;Y4;K6\r\nE\r\n"),
       " ,\r\n\r\n1,\r\n,6\r\n\x1a"},
      {"a row of three digits within the table",
       sheet(outside + "C;X2;K9\r\nC;Y004;X3;K7\r\nE\r\n"),
       " ,\r\n,\r\n1,,\r\n,,7\r\n\x1a"},
      {"a K before a Y that names a row within the table",
       sheet(outside + "C;X2;K5;Y4\r\nC;K6\r\nE\r\n"),
       " ,\r\n\r\n1,\r\n,6\r\n\x1a"},
      {"a bounds record reads a text not taken as the value passed last",
       sheet("C;Y3;X1;K1\r\nC;Y100;X2;K4\r\nC;X3;K5\r\nB;Y\"t\";X3\r\nE\r\n"),
       " ,\r\n,\r\n1,,\r\n,,\r\n,,\r\n\x1a"},
      {"the largest column reached, the last X carries over",
       sheet(widest + "C;X2;K9\r\nC;X3;K9\r\nC;Y4;K6\r\nE\r\n"), at_column3},
      {"the largest column reached, the last X only a number reading reads",
       sheet(widest + "C;X2;K9\r\nC;X 3;K9\r\nC;Y4;K6\r\nE\r\n"), at_column3},
      {"the largest column reached, an X before the last one",
       sheet(widest + "C;X3;K9\r\nC;Y100;K9\r\nC;Y4;K6\r\nE\r\n"), at_column3},
  });
}

// In a row within the table, the cells beyond its last column store
// nothing either; what brings the column back, names a row, or reads the
// value passed last, is kept. Each sheet names column 52 of row 3 and then
// records beyond it.
TEST(Sylk, CellsBeyondTheLastColumnOfARowWithinTheTable) {
  const std::string beyond =
      "C;Y3;X1;K1\r\nC;X52;K9\r\nC;X53;K9\r\nC;X100;K9\r\nC;X9999;K6\r\n";
  const std::string nothing_stored = ",\r\n\r\n1\r\n\x1a";
  run_cases({
      {"column 51 is within the table: the records after it store",
       sheet("C;Y3;X51;K1\r\nC;K7\r\nC;K8\r\nE\r\n"),
       " ,\r\n" + std::string(49, ',') + "\r\n" + std::string(50, ',') +
           "8\r\n\x1a"},
      {"back to column 51", sheet(beyond + "C;X51;K5\r\nE\r\n"),
       " ,\r\n" + std::string(49, ',') + "\r\n1" + std::string(50, ',') +
           "5\r\n\x1a"},
      {"back to a column of one digit", sheet(beyond + "C;X5;K5\r\nE\r\n"),
       " ,\r\n,,,\r\n1,,,,5\r\n\x1a"},
      {"a column of three digits, the first 0, lies beyond the table",
       sheet(beyond + "C;X052;K5\r\nC;K6\r\nE\r\n"), nothing_stored},
      {"a column below 1 is column 1", sheet(beyond + "C;X-1;K5\r\nE\r\n"),
       ",\r\n\r\n5\r\n\x1a"},
      {"a row of the same, then a column within",
       sheet(beyond + "C;Y3;K5\r\nC;X2;K6\r\nE\r\n"), " ,\r\n\r\n1,6\r\n\x1a"},
      {"a row further down raises the largest row",
       sheet(beyond + "C;X60;Y5;K5\r\nE\r\n"), ",\r\n\r\n1\r\n\r\n\r\n\x1a"},
      {"a row of three digits leaves the table",
       sheet(beyond + "C;Y100;K5\r\nC;X2;K6\r\nE\r\n"), " ,\r\n\r\n1,\r\n\x1a"},
      {"the next row, its first cells within",
       sheet(beyond + "C;Y4;X1;K2\r\nC;X2;K3\r\nE\r\n"),
       " ,\r\n\r\n1,\r\n2,3\r\n\x1a"},
      {"a bounds record reads the value passed last",
       sheet(beyond + "B;Y\"t\"\r\nE\r\n"), ",\r\n\r\n1\r\n\r\n\r\n\r\n\x1a"},
      {"a text holding fields",
       sheet(beyond + "C;X60;K\"a;X2;K5\"\r\nC;K7\r\nE\r\n"), nothing_stored},
      {"a ;; in a value", sheet(beyond + "C;X61;K5;;X2\r\nC;K7\r\nE\r\n"),
       nothing_stored},
      {"a row that starts beyond column 51 and goes on without a row",
       sheet("C;Y3;X1;K1\r\nC;Y4;X60;K9\r\nC;X61;K9\r\nC;X70;K9\r\n"
             "C;X2;K5\r\nE\r\n"),
       " ,\r\n\r\n1,\r\n,5\r\n\x1a"},
      {"other records among the cells",
       sheet(beyond + "F;P0;X2;Y1\r\nC;X70;K9\r\nC;K7\r\nE\r\n"),
       nothing_stored},
  });
}

TEST(Sylk, RecordsAndLines) {
  std::string row3 = ",\r\n\r\n5\r\n\x1a";
  run_cases({
      {"other records are passed over",
       sheet("P;PGeneral\r\nF;P0;DG0G10;M64\r\nO;L;D;V0\r\nNN;NAx;ER1C1\r\n"
             "W;N1;A1 1\r\nC;Y3;X1;K5\r\nE\r\n"),
       row3},
      {"a blank line is no record", sheet("\r\nC;Y3;X1;K5\r\nE\r\n"), row3},
      {"blank lines in every form", sheet("\n\r\r\n\r\nC;Y3;X1;K5\n\nE\r\n"),
       row3},
      {"a bare B or C loses no line", sheet("B\r\nC\r\nC;Y3;X1;K5\r\nE\r\n"),
       row3},
      {"a C without a ; takes one byte with it, and the next record follows",
       sheet("CxC;Y3;X1;K5\r\nE\r\n"), row3},
      {"a record ending in a semicolon loses no line",
       sheet("C;\r\nC;Y3;X1;K5;\r\nE\r\nC;Y4;X1;K6\r\n"), row3},
      {"a semicolon that ends a line opens no field on the next",
       sheet("C;Y4;X1;\r\nF;X7;Y9\r\nC;Y3;X1;K5\r\nE\r\n"),
       ",\r\n\r\n5\r\n\r\n\x1a"},
      {"a C record ends at its line end, whoever reads its last field",
       sheet("C;Y3;X1;K5\r\nC;Y60;X2;K6\r\nF;X7;Y9\r\nC;Y3;ER1C1\r\n"
             "F;X7;Y9\r\nE\r\n"),
       " ,\r\n\r\n5,\r\n\x1a"},
      {"nothing after the E record is read",
       sheet("C;Y3;X1;K5\r\nE\r\nC;Y4;X1;K6\r\n"), row3},
      {"a text without an E record ends with its input", sheet("C;Y3;X1;K5"),
       row3},
      {"a long line is passed over whole",
       sheet("P;P" + std::string(500, 'x') + "\r\nC;Y3;X1;K5\r\nE\r\n"), row3},
      {"lowercase record letters are other records",
       sheet("c;Y4;X1;K6\r\nC;Y3;X1;K5\r\nE\r\n"), row3},
  });
}

TEST(Sylk, TextsSpanningLines) {
  std::string at_row3 = ",\r\n\r\n";
  run_cases({
      {"a text goes on over a line end that no record follows",
       sheet("C;Y2;X2;K\"Revenue\nEUR\"\r\nC;X3;K\"Flag\"\r\nE\r\n"),
       " ,\r\nRevenue EUR,Flag\r\n\x1a"},
      {"each line break is one blank, a blank line among them",
       sheet("C;Y3;X1;K\"a\r\n\r\nb\"\r\nE\r\n"), at_row3 + "a  b\r\n\x1a"},
      {"lines that are no records go on the text",
       sheet("C;Y3;X1;K\"a\r\nE2\r\nc;\r\nABC;d\"\r\nE\r\n"),
       at_row3 + "a E2 c; ABC;d\r\n\x1a"},
      {"a record after the line ends the text with its line",
       sheet("C;Y3;X1;K\"a\r\nNN;NAx\r\nC;Y4;X1;K\"b\r\nE\r\n"),
       at_row3 + "a\r\nb\r\n\x1a"},
      {"a text ends with its line at the end of the input",
       sheet("C;Y3;X1;K\"abc\r\n"), at_row3 + "abc\r\n\x1a"},
      {"a text of three lines cut at 21 takes its lines with it",
       sheet("C;Y3;X1;K\"Packing:\r\n- 2 boxes\r\nEOD Friday\"\r\nC;X2;K5\r\n"
             "E\r\n"),
       " ,\r\n\r\nPacking: - 2 boxes EO,5\r\n\x1a"},
      {"a line break counts as one character toward the 21",
       sheet("C;Y3;X1;K\"12345678901234567890\r\nEUR\"\r\nC;Y4;X1;K7\r\n"
             "E\r\n"),
       at_row3 + "12345678901234567890 \r\n7\r\n\x1a"},
      {"a text of 21 characters takes its next lines with it",
       sheet("C;Y3;X1;K\"123456789012345678901\r\nEUR\"\r\nC;Y4;X1;K7\r\n"
             "E\r\n"),
       at_row3 + "123456789012345678901\r\n7\r\n\x1a"},
      {"a spanning text not taken goes with the rest of its last line",
       sheet("C;Y3;X1;K1;X2;K\"Revenue\r\nEUR\";X3;K5\r\nC;X3;K6\r\n"
             "C;Y4;X1;K7\r\nE\r\n"),
       " ,\r\n,\r\n1,,6\r\n7,,\r\n\x1a"},
      {"a text not taken ends with its line when a record follows",
       sheet("C;Y3;X1;K1;X2;K\"East\r\nC;X3;K6\r\nE\r\n"),
       " ,\r\n,\r\n1,,6\r\n\x1a"},
      {"a short text not taken ends with its line when a record follows",
       sheet("C;Y3;X1;K1;X2;K\"ab\r\nC;X3;K6\r\nE\r\n"),
       " ,\r\n,\r\n1,,6\r\n\x1a"},
      {"a short text not taken ends with the input",
       sheet("C;Y3;X1;K1;X2;K\"a"), " ,\r\n\r\n1,\r\n\x1a"},
      {"a text not taken ends with its line near the end of the input",
       sheet("C;Y3;X1;K1;X2;K\"xxxxxxxxx\r\nC;K5"), " ,\r\n\r\n1,5\r\n\x1a"},
      {"ESC blank colon is one blank and no line end",
       sheet("C;Y2;X2;K\"Revenue\x1b :EUR\";X3;K\"Flag\"\r\nE\r\n"),
       " ,\r\nRevenue EUR,Flag\r\n\x1a"},
      {"an ESC not followed by blank and colon stays",
       sheet("C;Y3;X1;K\"a\x1b"
             "b\x1b c\x1b:\"\r\nE\r\n"),
       at_row3 + "a\x1b"
                 "b\x1b c\x1b:\r\n\x1a"},
      {"ESC blank colon counts as one character toward the 21",
       sheet("C;Y3;X1;K\"12345678901234567890\x1b :EUR\";X2;K5\r\n"
             "C;Y4;X1;K7\r\nE\r\n"),
       at_row3 + "12345678901234567890 \r\n7\r\n\x1a"},
  });
}

// While a text is open, a line is a record only when it has a record's
// shape: a record type that producers write, ";" and a capital letter, or
// "E" alone with nothing after it but blanks, tabs, line ends and end bytes.
// Any other line is a line of the text, its break one blank.
TEST(Sylk, OnlyALineOfARecordsShapeEndsAnOpenText) {
  const std::string at_row3 = ",\r\n\r\n";
  std::vector<Case> cases;
  for (const char* record : {"ID;PX", "B;D0 0 3 1", "C;X1", "F;P0", "NE;NA",
                             "NN;NA", "NU;NA", "O;L", "P;PGeneral", "W;N1"}) {
    cases.push_back({record,
                     sheet("C;Y3;X1;K\"Notes:\r\n" + std::string(record) +
                           "\r\nC;Y4;X1;K7\r\nE\r\n"),
                     at_row3 + "Notes:\r\n7\r\n\x1a"});
  }
  for (const char* line :
       {"EU;; US", "Z;X", "A;Y", "CC;X", "NX;N", "IDX;P", "C;x", "C; X", "F;1",
        "C;", "E2", "E;X", "c;X", "EOD", "E x"}) {
    cases.push_back({line,
                     sheet("C;Y3;X1;K\"Notes:\r\n" + std::string(line) +
                           "\"\r\nC;Y4;X1;K7\r\nE\r\n"),
                     at_row3 + "Notes: " +
                         (std::string(line) == "EU;; US" ? "EU; US" : line) +
                         "\r\n7\r\n\x1a"});
  }
  cases.insert(
      cases.end(),
      {
          {"a record after an unclosed text ends it and is read",
           sheet("C;Y3;X1;K\"Notes:\r\nC;X2;K1\r\nE\r\n"),
           " ,\r\n\r\nNotes:,1\r\n\x1a"},
          {"E alone at the end ends the text",
           sheet("C;Y3;X1;K\"Notes:\r\nE\r\n"), at_row3 + "Notes:\r\n\x1a"},
          {"E alone, an end byte after it",
           sheet("C;Y3;X1;K\"Notes:\r\nE\r\n\x1a"), at_row3 + "Notes:\r\n\x1a"},
          {"E, blanks, tabs, blank lines and an end byte",
           sheet("C;Y3;X1;K\"Notes:\r\nE \t\r\n\r\n \x1a\r\n"),
           at_row3 + "Notes:\r\n\x1a"},
          {"E without a line end at the end of the input",
           sheet("C;Y3;X1;K\"Notes:\r\nE"), at_row3 + "Notes:\r\n\x1a"},
          {"E with more records after it is a line of the text",
           sheet("C;Y3;X1;K\"Notes:\r\nE\r\nC;Y4;X1;K7\r\nE\r\n"),
           at_row3 + "Notes: E\r\n7\r\n\x1a"},
          {"E with a byte after the end byte is a line of the text",
           sheet("C;Y3;X1;K\"Notes:\r\nE\r\n\x1ax"),
           at_row3 + "Notes: E \x1ax\r\n\x1a"},
          {"a text not taken goes on over a line that is no record",
           sheet("C;Y3;X1;K1;X2;K\"Markets:\r\nEU;; US\";X3;K5\r\n"
                 "C;Y4;X1;K7\r\nE\r\n"),
           " ,\r\n\r\n1,\r\n7,\r\n\x1a"},
          {"outside a text a line of other letters is no record",
           sheet("Z;X\r\nC;Y3;X1;K5\r\nE\r\n"), at_row3 + "5\r\n\x1a"},
      });
  run_cases(cases);
}

// Some producers end records with CR LF and write a line break inside a cell
// as a LF alone. In a file whose header line ends with CR LF, such a LF is a
// line break of an open text whatever the next line holds, even a line of a
// record's shape; a CR LF or a CR alone there, and every line end of files
// whose header ends otherwise, end the text before a line of a record's
// shape only.
TEST(Sylk, ALoneLfInsideATextOfACrLfFileIsALineBreak) {
  const std::string at_row3 = ",\r\n\r\n";
  const std::string markets = at_row3 + "Markets: EU; US\r\n7\r\n\x1a";
  const std::string totals = " ,\r\n\r\nTotals:,\r\n7,\r\n\x1a";
  const std::vector<LineBreakCase> cases = {
      {"a line of a record's shape",
       sheet("C;Y3;X1;K\"Totals:\nC;X2;K1\"\r\nC;Y4;X1;K7\r\nE\r\n"),
       at_row3 + "Totals: C;X2;K1\r\n7\r\n\x1a", totals},
      {"the end record alone at the end", sheet("C;Y3;X1;K\"Route\nE\r\n"),
       at_row3 + "Route E\r\n\x1a", at_row3 + "Route\r\n\x1a"},
      {"a line that is no record",
       sheet("C;Y3;X1;K\"Markets:\nEU; US\"\r\nC;Y4;X1;K7\r\nE\r\n"), markets,
       markets},
      {"lines of one letter each",
       sheet("C;Y3;X1;K\"Route\nN\nE\nS\"\r\nC;Y4;X1;K7\r\nE\r\n"),
       at_row3 + "Route N E S\r\n7\r\n\x1a",
       at_row3 + "Route N E S\r\n7\r\n\x1a"},
      {"a text that is not taken goes on too",
       sheet("C;Y3;X1;K1;X2;K\"Markets:\nC;X1\nx\";X3;K5\r\nC;Y4;X1;K7\r\n"
             "E\r\n"),
       " ,\r\n\r\n1,\r\n7,\r\n\x1a", " ,\r\n\r\n1,\r\n7,\r\n\x1a"},
      {"a CR alone is still a line end",
       sheet("C;Y3;X1;K\"Totals:\rC;X2;K1\"\r\nC;Y4;X1;K7\r\nE\r\n"), totals,
       totals},
      {"a LF alone after a closed text ends its record",
       sheet("C;Y3;X1;K\"Markets\"\nC;Y4;X1;K7\r\nE\r\n"),
       at_row3 + "Markets\r\n7\r\n\x1a", at_row3 + "Markets\r\n7\r\n\x1a"},
      {"a header ended by LF alone keeps the line test",
       "ID;PTEST\nC;Y3;X1;K\"Totals:\nC;X2;K1\"\r\nC;Y4;X1;K7\r\nE\r\n", totals,
       totals},
  };
  for (auto convert_with : {convert_sylk, convert_field_by_field}) {
    run_line_break_cases(convert_with, cases);
  }
  // A CR LF inside the text of a CR LF file: the line test, in every form.
  run_cases({{"a CR LF before a line of a record's shape ends the text",
              sheet("C;Y3;X1;K\"Totals:\r\nC;X2;K1\"\r\nC;Y4;X1;K7\r\nE\r\n"),
              totals},
             {"a CR LF before a line that is no record goes on with the text",
              sheet("C;Y3;X1;K\"Markets:\r\nEU;; US\"\r\nC;Y4;X1;K7\r\nE\r\n"),
              markets}});
}

TEST(Sylk, ACutValueKeepsNoPartOfAUtf8Character) {
  const std::string at_row3 = ",\r\n\r\n";
  auto cell = [](const std::string& value) {
    return sheet("C;Y3;X1;K" + value + "\r\nC;Y4;X1;K7\r\nE\r\n");
  };
  auto table = [&](const std::string& kept) {
    return at_row3 + kept + "\r\n7\r\n\x1a";
  };
  std::string e_acute = "\xC3\xA9";
  std::string ten_e_acute;
  for (int i = 0; i < 10; ++i) ten_e_acute += e_acute;
  const std::string a19(19, 'a');
  const std::string a20(20, 'a');
  run_cases({
      {"two-byte letters", cell("\"" + ten_e_acute + e_acute + "\""),
       table(ten_e_acute)},
      {"two-byte letters in a plain value", cell(ten_e_acute + e_acute),
       table(ten_e_acute)},
      {"accented words",
       cell("\"na\xC3\xAFve r\xC3\xA9sum\xC3\xA9 \xC3\xA0\xC3\xA9\xC3\xAE"
            "\xC3\xB5\xC3\xBC\xC3\xA7\xC3\xB1\""),
       table("na\xC3\xAFve r\xC3\xA9sum\xC3\xA9 \xC3\xA0\xC3\xA9")},
      {"a three-byte character two bytes into the cut",
       cell("\"" + a19 + "\xE2\x82\xAC\""), table(a19)},
      {"a three-byte character of the last lead byte",
       cell("\"" + a19 + "\xEF\xBC\x81\""), table(a19)},
      {"a three-byte character one byte into the cut",
       cell("\"" + a20 + "\xE2\x82\xAC\""), table(a20)},
      {"a four-byte character three bytes into the cut",
       cell("\"" + std::string(18, 'a') + "\xF0\x9F\x98\x80\""),
       table(std::string(18, 'a'))},
      {"a character that ends at the cut is kept",
       cell("\"" + a19 + e_acute + "x\""), table(a19 + e_acute)},
      {"a code-page byte before a byte that continues no character is kept",
       cell("\"" + a20 + "\xC3x\""), table(a20 + "\xC3")},
      {"a character cut short in the file is kept",
       cell("\"" + a19 + "\xE2\x82\""), table(a19 + "\xE2\x82")},
      {"a character written too long is kept",
       cell("\"" + a19 + "\xE0\x80\x80\""), table(a19 + "\xE0\x80")},
      {"a two-byte character written too long is kept",
       cell("\"" + a20 + "\xC0\x80\""), table(a20 + "\xC0")},
      {"a four-byte character written too long is kept",
       cell("\"" + std::string(18, 'a') + "\xF0\x80\x80\x80\""),
       table(std::string(18, 'a') + "\xF0\x80\x80")},
      {"a surrogate is kept", cell("\"" + a19 + "\xED\xA0\x80\""),
       table(a19 + "\xED\xA0")},
      {"a character beyond U+10FFFF is kept",
       cell("\"" + std::string(18, 'a') + "\xF4\x90\x80\x80\""),
       table(std::string(18, 'a') + "\xF4\x90\x80")},
      {"a code-page byte that would lead five bytes is kept",
       cell("\"" + std::string(18, 'a') + "\xF5\xB1\x80\x80\""),
       table(std::string(18, 'a') + "\xF5\xB1\x80")},
  });
}

TEST(Sylk, OneByteOrderMarkBeforeTheHeaderIsPassedOver) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string sales = sheet(std::string("B;Y5;X3\r\n") + kSalesBody);
  run_cases({
      {"one", bom + sales, kSalesTable},
      {"two", bom + bom + sales, ""},
      {"a part of one", bom.substr(0, 2) + sales, ""},
  });
  // The header line after it decides how a LF alone in a text reads.
  EXPECT_EQ(convert_sylk(bom + "ID;P\r\nC;Y3;X1;K\"a\nE\"\r\nE\r\n"),
            ",\r\n\r\na E\r\n\x1a");
}

TEST(Sylk, QuotesInsideTexts) {
  std::string at_row3 = ",\r\n\r\n";
  run_cases({
      {"a quote inside a text is a character of it",
       sheet("C;Y3;X1;K\"He said \"hi\"\"\r\nE\r\n"),
       at_row3 + "He said \"hi\"\r\n\x1a"},
      {"a quote before a doubled semicolon is a character",
       sheet("C;Y3;X1;K\"a\";;b\"\r\nE\r\n"), at_row3 + "a\";b\r\n\x1a"},
      {"a quote before a doubled semicolon opens no field",
       sheet("C;Y2;X2;K\"x\";;X3;;K9\";X3;K\"y\"\r\nE\r\n"),
       " ,\r\nx\";X3;K9,y\r\n\x1a"},
      {"a quote before a semicolon closes the text",
       sheet("C;Y3;X1;K\"a\"b\";X2;K5\r\nE\r\n"), " ,\r\n\r\na\"b,5\r\n\x1a"},
      {"a quote at the end of the input closes the text",
       sheet("C;Y3;X1;K\"a\"b\""), at_row3 + "a\"b\r\n\x1a"},
      {"a quote at the end of a line closes the text",
       sheet("C;Y3;X1;K\"a\"\r\nb\"\r\nC;Y4;X1;K7\r\nE\r\n"),
       at_row3 + "a\r\n7\r\n\x1a"},
  });
}

TEST(Sylk, LongNumbersAreRoundedToFit) {
  struct NumberCase {
    const char* name;
    const char* value;
    const char* field;
  };
  const NumberCase numbers[] = {
      {"21 characters are kept", "-12345678901234567000",
       "-12345678901234567000"},
      {"22 characters are rounded", "-1.23456789012346E+019",
       "-1.2345678901235E+019"},
      {"rounding carries into the exponent", "-9.99999999999999E+019",
       "-1E+020"},
      {"a negative exponent keeps its sign and digits",
       "9.99999999999999999E-10", "1E-09"},
      {"the exponent gains a digit", "9.99999999999999999E+99", "1E+100"},
      {"an exponent of -0 goes up to +1", "9.99999999999999999E-0", "1E+1"},
      {"exponent letter and sign stay as written", "-1.23456789012345678e7",
       "-1.2345678901234568e7"},
      {"a sign stays as written", "+1.2345678901234567890123",
       "+1.234567890123456789"},
      {"half up on the digits as written", "0.123456789012345678949",
       "0.1234567890123456789"},
      {"a half rounds up, and the point goes", "12345678901234567890.5",
       "12345678901234567891"},
      {"zeros left at the end are dropped", "1.50000000000000000000001", "1.5"},
      {"rounding carries into the integer part", "1.99999999999999999999999",
       "2"},
      {"the integer part gains a digit", "99999999999999999999.99",
       "100000000000000000000"},
      {"no integer part", ".12345678901234567890123", ".1234567890123456789"},
      {"a tiny number rounds to 0", "0.0000000000000000000001", "0"},
      {"a long run of zeros is 0", "-0000000000000000000000", "-0"},
      {"a tiny number without an integer part rounds to 0",
       ".00000000000000000000001", "0"},
      {"an integer part that does not fit", "-123456789012345680000",
       "-1.23456789012346E+20"},
      {"a long integer", "1234567890123456789012345", "1.234567890123457E+24"},
      {"a long integer rounds half up", "1234567890123456500000",
       "1.234567890123457E+21"},
      {"an integer part that does not fit, with a negative exponent",
       "123456789012345678901234E-30", "1.234567890123457E-07"},
      {"an integer part and exponent that do not fit",
       "12345678901234567890E+5", "1.234567890123457E+24"},
      {"zeros before the first digit are not kept", "-0000000000000000000012.5",
       "-1.25E+01"},
      {"an integer part that rounding makes too long",
       "999999999999999999999.9", "1E+21"},
      {"an exponent of 18 digits", "12E+123456789012345678",
       "1E+123456789012345679"},
  };
  std::vector<Case> cases;
  for (const NumberCase& n : numbers) {
    // In a cell that takes only numbers, with a field after it: the record
    // goes on after a rounded number.
    cases.push_back(
        {n.name,
         sheet(std::string("C;Y3;X1;K1;X2;K") + n.value + ";X3;K5\r\nE\r\n"),
         std::string(" ,\r\n,\r\n1,") + n.field + ",5\r\n\x1a"});
  }
  run_cases(cases);
}

TEST(Sylk, LongValuesThatAreNotRoundedAreCut) {
  std::string at_row3 = ",\r\n\r\n";
  run_cases({
      {"a number cut at 21 no more: the record goes on",
       sheet("C;Y3;X1;K1.23456789012345678901E+25\r\nC;Y4;X1;K7\r\nE\r\n"),
       at_row3 + "1.234567890123457E+25\r\n7\r\n\x1a"},
      {"a long value that is no number is not stored in a data cell",
       sheet("C;Y3;X1;K1;X2;K1.2345678901234567890123x;X3;K5\r\nE\r\n"),
       " ,\r\n\r\n1,\r\n\x1a"},
      {"a number whose exponent alone does not fit is cut",
       sheet("C;Y3;X1;K1;X2;K1E+1234567890123456789012;X3;K5\r\nE\r\n"),
       " ,\r\n\r\n1,1E+123456789012345678\r\n\x1a"},
      {"a long number with a doubled semicolon after it is no number",
       sheet("C;Y3;X1;K1.2345678901234567890123;;5;X2;K5\r\nE\r\n"),
       at_row3 + "1.2345678901234567890\r\n\x1a"},
      {"X and Y keep the cut",
       sheet("C;Y3;X000000000000000000000002;K5\r\nE\r\n"),
       at_row3 + "\r\n\x1a"},
      {"other fields keep the cut",
       sheet("C;Y3;X1;K5;E1.2345678901234567890123;X2;K6\r\nE\r\n"),
       at_row3 + "5\r\n\x1a"},
  });
}

TEST(Sylk, ValuesThatAreNoNumbersStayOutOfNumberCells) {
  run_cases({
      {"a data cell keeps numbers of every form",
       sheet("C;Y3;X1;K1;X2;K+5;X3;K-.5;X4;K5.;X5;K1e5;X6;K1E-5;X7;K.5E+3\r\n"
             "E\r\n"),
       " ,\r\n,,,,,\r\n1,+5,-.5,5.,1e5,1E-5,.5E+3\r\n\x1a"},
      {"a data cell takes no other value, and the record goes on",
       sheet("C;Y3;X1;K1;X2;KTRUE;X3;K#DIV/0!;X4;K#N/A;X5;K1,5;X6;K 5;X7;K.;"
             "X8;K1e;X9;K1.2.3;X10;K9\r\nE\r\n"),
       " ,\r\n" + std::string(8, ',') + "\r\n1" + std::string(8, ',') +
           ",9\r\n\x1a"},
      {"the cell keeps what it held",
       sheet("C;Y3;X1;K1;X2;K2\r\nC;KFALSE\r\nE\r\n"), " ,\r\n\r\n1,2\r\n\x1a"},
      {"column 1, the label line and the title keep them",
       sheet("C;Y1;X1;KTRUE;X2;K#N/A;X3;KFALSE\r\n"
             "C;Y2;X1;KFALSE;X2;K#N/A;X3;K1,5\r\n"
             "C;Y3;X1;K#DIV/0!;X2;KTRUE\r\nE\r\n"),
       "TRUE #N/A,\r\nFALSE#N/A,1,5\r\n#DIV/0!,,\r\n\x1a"},
  });
}

TEST(Sylk, DoubledSemicolonsInEveryField) {
  run_cases({
      {"a formula before K opens no field",
       sheet("C;Y3;X1;K1;X2;EIF(A1;;\"K\";;1);K5\r\nE\r\n"),
       " ,\r\n\r\n1,5\r\n\x1a"},
      {"a formula after K opens no field",
       sheet("C;Y3;X1;K1;X2;K5;EIF(A1;;\"K\";;1);X3;K6\r\nE\r\n"),
       " ,\r\n,\r\n1,5,6\r\n\x1a"},
      {"in a plain value in column 1", sheet("C;Y3;X1;Ka;;b;X2;K5\r\nE\r\n"),
       " ,\r\n\r\na;b,5\r\n\x1a"},
      {"in a position, counted once toward its 21 characters",
       sheet("C;Y3;X1;K1\r\nC;X12345678901234567890;;5;Y4;K2\r\nE\r\n"),
       ",\r\n\r\n1\r\n\x1a"},
      {"a number with a semicolon in it is none",
       sheet("C;Y3;X1;K1;X2;K5;;\r\nE\r\n"), " ,\r\n\r\n1,\r\n\x1a"},
      {"a record that opens with an empty field goes on after it",
       sheet("C;Y3;X2;K7\r\nC;;X2;Y3;K5\r\nE\r\n"), " ,\r\n\r\n,5\r\n\x1a"},
      {"the empty field takes the field after it as its value",
       sheet("C;Y3;X1;K7\r\nC;;X2;Y3;K5\r\nE\r\n"), ",\r\n\r\n5\r\n\x1a"},
  });
}

TEST(Sylk, PlainValuesEndAtTheirStopOrTheCellsLength) {
  std::string at_row3 = ",\r\n\r\n";
  run_cases({
      {"a ;; as the 21st character fills the cell, and the cut ends the record",
       sheet("C;Y3;X1;K12345678901234567890;;5;X2;K6\r\nC;Y4;X1;K7\r\nE\r\n"),
       at_row3 + "12345678901234567890;\r\n7\r\n\x1a"},
      {"a ;; before the 21st character leaves room for one more",
       sheet("C;Y3;X1;K1234567890123456789;;0;X2;K6\r\nE\r\n"),
       " ,\r\n\r\n1234567890123456789;0,6\r\n\x1a"},
      {"a value of 21 characters at the end of the input",
       sheet("C;Y3;X1;K1;X2;K123456789012345678901"),
       " ,\r\n\r\n1,123456789012345678901\r\n\x1a"},
      {"a value at the end of the input", sheet("C;Y3;X1;K1;X2;K5"),
       " ,\r\n\r\n1,5\r\n\x1a"},
      {"a ; as the last byte of the input", sheet("C;Y3;X1;K1;X2;K5;"),
       " ,\r\n\r\n1,5\r\n\x1a"},
      {"a ;; as the last bytes of the input", sheet("C;Y3;X1;Ka;;"),
       at_row3 + "a;\r\n\x1a"},
  });
}

TEST(Sylk, ProducerExports) {
  run_cases({
      {"spreadsheet export with CR LF",
       "ID;PWXL;N;E\r\n"
       "P;PGeneral\r\n"
       "P;P0.00\r\n"
       "P;FCalibri;M220;L9\r\n"
       "F;P0;DG0G10;M64\r\n"
       "B;Y4;X3;D0 0 3 2\r\n"
       "O;L;D;V0;K47;G100 0.001\r\n"
       "F;W1 1 12\r\n"
       "C;Y1;X1;K\"Sales\"\r\n"
       "C;X2;K\"2024\"\r\n"
       "C;Y2;X1;K\"Region\"\r\n"
       "C;X2;K\"Q1\"\r\n"
       "C;X3;K\"Q2\"\r\n"
       "F;P1;FF2G;X3\r\n"
       "C;Y3;X1;K\"North\"\r\n"
       "C;X2;K120\r\n"
       "C;X3;K130.5\r\n"
       "C;Y4;X1;K\"South\"\r\n"
       "C;X2;K98\r\n"
       "C;X3;K-4;ERC[-1]*2\r\n"
       "E\r\n",
       "Sales 2024,\r\nRegionQ1,Q2\r\nNorth,120,130.5\r\nSouth,98,-4\r\n\x1a"},
      {"office suite export with LF and X before Y",
       "ID;PSCALC3\n"
       "C;X1;Y1;K\"Inventory\"\n"
       "C;X1;Y2;K\"Item\"\n"
       "C;X2;Y2;K\"Count\"\n"
       "C;X3;Y2;K\"Price\"\n"
       "C;X1;Y3;K\"Bolts\"\n"
       "C;X2;Y3;K250\n"
       "C;X3;Y3;K0.05\n"
       "C;X1;Y4;K\"Nuts;; hex\"\n"
       "C;X2;Y4;K1200\n"
       "C;X3;Y4;K0.02;ERC[-1]/1000\n"
       "E\n",
       "Inventory ,\r\nItemCount,Price\r\nBolts,250,0.05\r\n"
       "Nuts; hex,1200,0.02\r\n\x1a"},
  });
}

// The files real spreadsheet programs wrote convert to the tables stored
// beside them, and to the same tables with their line ends all CR LF, LF
// or CR, but for the files whose cells hold lines that look like records
// after a LF alone: with other line ends those lines end the texts.
TEST(Sylk, ProducerFilesConvertToTheirTables) {
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PRODUCERS_DIR)) {
    std::filesystem::path input = entry.path();
    if (input.extension() != ".slk") continue;
    SCOPED_TRACE(input.filename().string());
    std::filesystem::path table = input;
    table += ".ASC";
    ASSERT_TRUE(std::filesystem::exists(table)) << "no stored table beside it";
    std::string text = read_file(input);
    std::string expected = read_file(table);
    for (const auto& [reading_name, reading] : kReadings) {
      SCOPED_TRACE(reading_name);
      std::string out = convert(text, reading);
      EXPECT_EQ(out, expected);
      std::string one_form = convert(with_line_ends(text, "\r\n"), reading);
      EXPECT_EQ(convert(with_line_ends(text, "\n"), reading), one_form);
      EXPECT_EQ(convert(with_line_ends(text, "\r"), reading), one_form);
      EXPECT_EQ(one_form, out);
    }
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

TEST(Sylk, ASecondConversionStartsClean) {
  std::string first = sheet(std::string(kSalesBounds) + kSalesBody);
  EXPECT_EQ(convert_sylk(first), kSalesTable);
  EXPECT_EQ(convert_sylk(sheet("C;Y3;X1;K5\r\nE\r\n")), ",\r\n\r\n5\r\n\x1a");
}

// Cells of every shape that reads ahead: texts over lines, a quote inside a
// text, ESC blank colon, a long number, doubled semicolons.
const char kSpecialCellsBody[] =
    "C;Y1;X1;K\"Special\"\r\n"
    "C;Y2;X2;K\"Revenue\nEUR\";X3;K\"a\";;b\x1b :c\"\r\n"
    "C;Y3;X1;K\"He said \"hi\"\";X2;K-1.23456789012346E+019\r\n"
    "C;X3;KTRUE;EIF(A1;;\"K\";;1)\r\n"
    "C;Y4;X1;K\"Packing:\n- 2 boxes\nEOD\"\r\n"
    "E\r\n";

const char kSpecialCellsTable[] =
    "Special ,\r\n"
    "Revenue EUR,a\";b c\r\n"
    "He said \"hi\",-1.2345678901235E+019,\r\n"
    "Packing: - 2 boxes EO,,\r\n"
    "\x1a";

// The records are read in windows of the input; a file gives the same table
// wherever its records and line ends fall in them.
TEST(Sylk, TheTableIsTheSameWhereverTheRecordsLie) {
  for (const auto& [body, expected] :
       {std::pair(kSalesBody, kSalesTable),
        std::pair(kSpecialCellsBody, kSpecialCellsTable)}) {
    for (std::size_t shift = 0; shift <= 130; ++shift) {
      SCOPED_TRACE("shifted by " + std::to_string(shift));
      for (const auto& [reading_name, reading] : kReadings) {
        SCOPED_TRACE(reading_name);
        EXPECT_EQ(convert(sheet("P;" + std::string(shift, 'x') + "\r\n" + body),
                          reading),
                  expected);
        EXPECT_EQ(convert(sheet(std::string(shift, '\n') + body), reading),
                  expected);
      }
    }
  }
}

// A sheet as long as a large export, its cells mostly beyond the table,
// gives the table of its cells within the table alone, wherever its
// records lie against the blocks and runs in which the reader finds them.
TEST(Sylk, ALongSheetGivesTheTableOfItsCellsWithinTheTable) {
  const std::vector<std::string> within = {"C;Y3;X1;K1", "C;Y4;X2;K2",
                                           "C;Y5;X3;K\"no\"", "C;Y2;X1;K\"a\""};
  // A position written as a text ends its record; the row is then read
  // from the value passed over last.
  const std::string tail = "C;Y60;X60;K7\r\nC;Y\"t\";X4;K8\r\nE\r\n";
  std::string cells;
  for (const std::string& cell : within) cells += cell + "\r\n";
  std::string body;
  for (int i = 0; i < 5000; ++i) {
    if (i % 997 == 0) body += within[(i / 997) % within.size()] + "\r\n";
    body += "C;Y" + std::to_string(100 + i % 900) + ";X" +
            std::to_string(52 + i % 9) + ";K" + std::to_string(i) + "\r\n";
    // Now and then a long line of another record, or a text, follows.
    if (i % 501 == 0) body += "F;" + std::string(i % 150, 'f') + "\r\n";
    if (i % 1003 == 0)
      body += "C;Y200;X1;K\"" + std::string(i % 90, 't') + "\"\r\n";
  }
  std::string expected =
      convert(sheet(cells + tail), sylk::Reading::kFieldByField);
  EXPECT_EQ(expected, " ,\r\na,\r\n1,,\r\n,2,\r\n,,\r\n,,\r\n,,\r\n\x1a");
  std::vector<std::size_t> shifts = {16356, 16370, 16384};
  for (std::size_t shift = 0; shift < 64; ++shift) shifts.push_back(shift);
  for (std::size_t shift : shifts) {
    SCOPED_TRACE("shifted by " + std::to_string(shift));
    std::string input =
        sheet("O;" + std::string(shift, 'x') + "\r\n" + body + cells + tail);
    for (const auto& [reading_name, reading] : kReadings) {
      SCOPED_TRACE(reading_name);
      EXPECT_EQ(convert(input, reading), expected);
      EXPECT_EQ(convert(with_line_ends(input, "\n"), reading), expected);
    }
  }
}

// Rows within the table whose cells run far beyond its last column give the
// table of their first cells, wherever their records lie against the
// blocks in which the reader finds the candidates.
TEST(Sylk, WideRowsGiveTheSameTableWhereverTheirRecordsLie) {
  auto beyond = [](int count) {
    std::string cells;
    for (int i = 0; i < count; ++i) {
      cells += "C;X" + std::to_string(52 + i * 37 % 9000) + ";K" +
               std::to_string(i) + "\r\n";
    }
    return cells;
  };
  // Row 4 names row 100 from beyond its last column: the column named
  // after that stores nothing.
  const std::string body = "C;Y3;X1;K1\r\n" + beyond(200) + "C;X2;K5\r\n" +
                           "C;Y4;X60;K1\r\n" + beyond(150) +
                           "C;Y100;K5\r\nC;X3;K6\r\nE\r\n";
  const std::string expected = " ,\r\n,\r\n1,5,\r\n,,\r\n\x1a";
  for (std::size_t shift = 0; shift < 64; ++shift) {
    SCOPED_TRACE("shifted by " + std::to_string(shift));
    std::string input = sheet("P;" + std::string(shift, 'x') + "\r\n" + body);
    for (const auto& [reading_name, reading] : kReadings) {
      SCOPED_TRACE(reading_name);
      EXPECT_EQ(convert(input, reading), expected);
      EXPECT_EQ(convert(with_line_ends(input, "\n"), reading), expected);
    }
  }
}

// An input that ends in a record letter alone, after records of each shape
// the reader takes in its own way; each is converted from a copy of exactly
// its own size, so that a read past its end is a fault the sanitizers see.
TEST(Sylk, AnInputEndingInABareRecordLetterIsReadNoFurther) {
  const std::string row3 = ",\r\n\r\n5\r\n\x1a";
  const Case cases[] = {
      {"after the header", "ID;P\r\nC", "\x1a"},
      {"after a short number cell", "ID;P\r\nC;Y3;X1;K5\r\nC", row3},
      {"after two number cells", "ID;P\r\nC;Y3;X1;K5\r\nC;X2;K6\r\nC",
       " ,\r\n\r\n5,6\r\n\x1a"},
      {"after a column named first", "ID;P\r\nC;X1;Y3;K5\r\nC", row3},
      {"after a text", "ID;P\r\nC;Y3;X1;K\"a\"\r\nC", ",\r\n\r\na\r\n\x1a"},
      {"after a field past the value", "ID;P\r\nC;Y3;X1;K5;ER1C1\r\nC", row3},
      {"after a blank line", "ID;P\r\nC;Y3;X1;K5\r\n\r\nC", row3},
      {"after another record", "ID;P\r\nC;Y3;X1;K5\r\nF;P0\r\nC", row3},
      {"after a bare C", "ID;P\r\nC;Y3;X1;K5\r\nC\r\nC", row3},
      {"a bounds letter", "ID;P\r\nC;Y3;X1;K5\r\nB", row3},
      {"after a column field with no value", "ID;P\r\nC;Y3;X1;K5\r\nC;X\r\nC",
       row3},
      {"after a row field with no value", "ID;P\r\nC;Y3;X1;K5\r\nC;Y\r\nC",
       ",\r\n\r\n5\r\n\x1a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* end : {"\r\n", "\n", "\r"}) {
      SCOPED_TRACE(testing::PrintToString(end));
      std::string input = with_line_ends(c.input, end);
      std::unique_ptr<char[]> copy(new char[input.size()]);
      std::copy(input.begin(), input.end(), copy.get());
      EXPECT_EQ(convert_sylk(std::string_view(copy.get(), input.size())),
                c.expected);
    }
  }
}

TEST(Sylk, EveryCutOfAFileIsATable) {
  for (const char* body : {kSalesBody, kSpecialCellsBody}) {
    std::string crlf = sheet(body);
    const char* expected =
        body == kSalesBody ? kSalesTable : kSpecialCellsTable;
    for (const char* end : {"\r\n", "\n"}) {
      std::string whole = with_line_ends(crlf, end);
      for (std::size_t n = 0; n <= whole.size(); ++n) {
        SCOPED_TRACE(testing::PrintToString(end) + " cut at " +
                     std::to_string(n));
        // A copy of exactly n bytes, so that a read past the end is a fault
        // the sanitizers see.
        std::unique_ptr<char[]> cut(new char[n]);
        std::copy(whole.data(), whole.data() + n, cut.get());
        std::string_view input(cut.get(), n);
        std::string quick = convert(input, sylk::Reading::kQuick);
        EXPECT_EQ(convert(input, sylk::Reading::kFieldByField), quick);
        if (n >= 4) {
          EXPECT_EQ(asc_shape_error(quick, asc::kMaxSylkDataLines), "");
        }
        if (n == whole.size()) {
          EXPECT_EQ(quick, expected);
        }
      }
    }
  }
}

// A text in a code page holds one byte a character: a value cut at a cell's
// length keeps its 21 bytes, whatever they are, where a text as it stands
// keeps no part of a UTF-8 character.
TEST(Sylk, ACutValueInACodePageKeepsItsBytes) {
  struct FormCase {
    const char* name;
    std::string value;
    std::string as_it_stands;
    std::string one_byte_each;
  };
  const std::string a19(19, 'a');
  const std::string a21(21, 'a');
  std::string e_acute_11;
  for (int i = 0; i < 11; ++i) e_acute_11 += "\xC3\xA9";
  const FormCase cases[] = {
      {"two-byte letters", "\"" + e_acute_11 + "\"", e_acute_11.substr(0, 20),
       e_acute_11.substr(0, 21)},
      {"a three-byte character two bytes into the cut",
       "\"" + a19 + "\xE2\x82\xAC\"", a19, a19 + "\xE2\x82"},
      {"a plain value", a19 + "\xC3\xA9\xC3\xA9", a19 + "\xC3\xA9",
       a19 + "\xC3\xA9"},
      {"a value that fits", "\"" + a21 + "\"", a21, a21},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string input = sheet("C;Y3;X1;K" + c.value + "\r\nE\r\n");
    for (const auto& [reading_name, reading] : kReadings) {
      SCOPED_TRACE(reading_name);
      EXPECT_EQ(
          sylk::sylk_conversion(input, reading, asc::TextForm::kAsItStands)
              .text.str(),
          ",\r\n\r\n" + c.as_it_stands + "\r\n\x1a");
      EXPECT_EQ(
          sylk::sylk_conversion(input, reading, asc::TextForm::kOneByteEach)
              .text.str(),
          ",\r\n\r\n" + c.one_byte_each + "\r\n\x1a");
    }
  }
  // The entry the programs call takes the form too.
  std::string input = sheet("C;Y3;X1;K\"" + e_acute_11 + "\"\r\nE\r\n");
  EXPECT_EQ(sylk_conversion(input, asc::TextForm::kOneByteEach).text.str(),
            ",\r\n\r\n" + e_acute_11.substr(0, 21) + "\r\n\x1a");
  EXPECT_EQ(sylk_conversion(input).text.str(),
            ",\r\n\r\n" + e_acute_11.substr(0, 20) + "\r\n\x1a");
}

}  // namespace
