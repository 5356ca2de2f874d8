#include "sylk/sylk.h"

#include <gtest/gtest.h>

#include "asc/asc.h"
#include "tests/asc_check.h"
#include "tests/line_forms.h"

namespace {

const char kHeader[] = "ID;PTEST\r\n";

const char kSalesBody[] =
    "C;Y1;X1;K\"Title\"\r\n"
    "C;Y1;X2;K\"Sub\"\r\n"
    "C;Y2;X2;K\"Alpha\"\r\n"
    "C;Y2;X3;K\"Beta\"\r\n"
    "C;Y3;X1;K\"Jan\"\r\n"
    "C;X2;K10\r\n"
    "C;X3;K20\r\n"
    "C;Y4;X1;K1\r\n"
    "C;X2;K1.5\r\n"
    "C;X3;K-2\r\n"
    "C;Y5;X1;K2\r\n"
    "C;X2;K3\r\n"
    "C;X3;K4\r\n"
    "E\r\n";

const char kSalesTable[] =
    "Title Sub,\r\n"
    "Alpha,Beta\r\n"
    "Jan,10,20\r\n"
    "1,1.5,-2\r\n"
    "2,3,4\r\n"
    "\x1a";

std::string sheet(std::string_view body) { return kHeader + std::string(body); }

struct Case {
  const char* name;
  std::string input;
  std::string expected;  // empty: not convertible
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = convert_sylk(c.input);
    EXPECT_EQ(out, c.expected);
    if (!out.empty()) {
      EXPECT_EQ(asc_shape_error(out, asc::kMaxSylkDataLines), "");
    }
  }
}

TEST(Sylk, ConvertsTheSalesSheetWhateverItsLineEnds) {
  std::string crlf = sheet(std::string("B;Y5;X3\r\n") + kSalesBody);
  for (const char* end : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(end));
    EXPECT_EQ(convert_sylk(with_line_ends(crlf, end)), kSalesTable);
    // Without its bounds record the table spans the cells named.
    EXPECT_EQ(convert_sylk(with_line_ends(sheet(kSalesBody), end)),
              kSalesTable);
  }
}

TEST(Sylk, RefusesTextsWithoutTheHeader) {
  for (const char* input : {"", "I", "ID;", "ID;X\r\nE\r\n", "id;p\r\nE\r\n",
                            " ID;P\r\nE\r\n", "C;Y1;X1;K1\r\nE\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(input));
    EXPECT_EQ(convert_sylk(input), "");
  }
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
      {"numbers stand in any cell",
       sheet("C;Y1;X1;K1;X2;K2\r\nC;Y2;X1;K3;X2;K4;X3;K5\r\nE\r\n"),
       "1 2,\r\n34,5\r\n\x1a"},
  });
}

TEST(Sylk, Values) {
  std::string at_row3 = ",\r\n\r\n";
  run_cases({
      {"a plain value keeps 21 characters and ends its record",
       sheet("C;Y3;X1;K123456789012345678901234567890;X2;K5\r\nE\r\n"),
       at_row3 + "123456789012345678901\r\n\x1a"},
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
      {"huge columns name no stored cell",
       sheet("C;Y3;X1;K1\r\nC;X40000;K7\r\nC;X65537;K8\r\nC;X70000;K9\r\n"
             "E\r\n"),
       at_row3 + "1\r\n\x1a"},
      {"huge bounds are cut to 51 columns", sheet("B;Y3;X40000\r\nE\r\n"),
       " ,\r\n" + std::string(49, ',') + "\r\n" + std::string(50, ',') +
           "\r\n\x1a"},
      {"blanks, tabs and a plus sign before a number",
       sheet("C;Y \t+3;X  1;K9\r\nE\r\n"), at_row3 + "9\r\n\x1a"},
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
      {"a record ending in a semicolon loses no line",
       sheet("C;\r\nC;Y3;X1;K5;\r\nE\r\n"), row3},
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

TEST(Sylk, ASecondConversionStartsClean) {
  std::string first = sheet(std::string("B;Y5;X3\r\n") + kSalesBody);
  EXPECT_EQ(convert_sylk(first), kSalesTable);
  EXPECT_EQ(convert_sylk(sheet("C;Y3;X1;K5\r\nE\r\n")), ",\r\n\r\n5\r\n\x1a");
}

TEST(Sylk, EveryCutOfAFileIsATable) {
  std::string whole = sheet(std::string("B;Y5;X3\r\n") + kSalesBody);
  for (std::size_t n = 4; n <= whole.size(); ++n) {
    SCOPED_TRACE(n);
    // A copy of exactly n bytes, so that a read past the end is a fault the
    // sanitizers see.
    std::string cut = whole.substr(0, n);
    std::string out = convert_sylk(std::string_view(cut.data(), n));
    EXPECT_EQ(asc_shape_error(out, asc::kMaxSylkDataLines), "");
  }
}

}  // namespace
