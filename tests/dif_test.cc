#include "dif/dif.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "asc/asc.h"
#include "tests/asc_check.h"
#include "tests/line_break_cases.h"
#include "tests/line_forms.h"
#include "tests/read_file.h"

namespace {

// Pieces of DIF text, every line ended by CR LF.
std::string item(std::string_view topic, std::string_view numbers,
                 std::string_view string) {
  return std::string(topic) + "\r\n" + std::string(numbers) + "\r\n" +
         std::string(string) + "\r\n";
}

std::string header(std::string_view title, long long vectors,
                   long long tuples) {
  return item("TABLE", "0,1", "\"" + std::string(title) + "\"") +
         item("VECTORS", "0," + std::to_string(vectors), "\"\"") +
         item("TUPLES", "0," + std::to_string(tuples), "\"\"");
}

std::string label(int vector, std::string_view text) {
  return item("LABEL", std::to_string(vector) + ",0",
              "\"" + std::string(text) + "\"");
}

const char kData[] = "DATA\r\n0,0\r\n\"\"\r\n";
const char kBot[] = "-1,0\r\nBOT\r\n";
const char kEod[] = "-1,0\r\nEOD\r\n";

std::string num(std::string_view text) {
  return "0," + std::string(text) + "\r\nV\r\n";
}

std::string str(std::string_view text) {
  return "1,0\r\n\"" + std::string(text) + "\"\r\n";
}

std::string tuple(const std::vector<std::string>& values) {
  std::string out = kBot;
  for (const std::string& v : values) out += v;
  return out;
}

// "1,2,...,n" and the tuple of the numbers 1 to n.
std::string counting_line(int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += (i > 1 ? "," : "") + std::to_string(i);
  return out;
}

std::string counting_tuple(int n) {
  std::vector<std::string> values;
  for (int i = 1; i <= n; ++i) values.push_back(num(std::to_string(i)));
  return tuple(values);
}

const std::string kSalesHeader = header("Sales", 3, 3);
const std::string kSalesLabels = label(1, "X") + label(2, "A") + label(3, "B");
const std::string kSalesTuples = tuple({str("Jan"), num("10"), num("20")}) +
                                 tuple({str("Feb"), num("11"), num("21")}) +
                                 tuple({str("Mar"), num("12"), num("22")});
const std::string kSalesTable =
    "\"Sales\",\r\n"
    "\"A\",\"B\"\r\n"
    "\"Jan\",10,20\r\n"
    "\"Feb\",11,21\r\n"
    "\"Mar\",12,22\r\n"
    "\x1a";

struct Case {
  const char* name;
  std::string input;
  std::string expected;  // empty: not convertible
};

bool has_lone_line_end_byte(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\r\n") == 0) {
      ++i;
    } else if (text[i] == '\r' || text[i] == '\n') {
      return true;
    }
  }
  return false;
}

// Each case converts the same with its lines ended by CR LF, LF or CR alone,
// unless it mixes line ends on purpose.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<const char*> ends = {"\r\n"};
    if (!has_lone_line_end_byte(c.input)) ends = {"\r\n", "\n", "\r"};
    for (const char* end : ends) {
      SCOPED_TRACE(testing::PrintToString(end));
      std::string out = convert_dif(with_line_ends(c.input, end));
      EXPECT_EQ(out, c.expected);
      if (!out.empty()) {
        EXPECT_EQ(asc_shape_error(out, asc::kMaxDifDataLines, true), "");
      }
    }
  }
}

TEST(Dif, ConvertsTheSalesTablesWhateverTheirLineEnds) {
  run_cases({
      {"LABEL items give the label line",
       kSalesHeader + kSalesLabels + kData + kSalesTuples + kEod, kSalesTable},
      {"without LABEL items the first tuple gives the label line",
       header("Sales", 3, 4) + kData + tuple({str(""), str("A"), str("B")}) +
           kSalesTuples + kEod,
       kSalesTable},
  });
}

TEST(Dif, HeaderLines) {
  std::string two_rows =
      tuple({num("1"), num("2")}) + tuple({num("3"), num("4")}) + kEod;
  run_cases({
      {"an empty field for a vector without a LABEL item",
       header("T", 4, 1) + label(2, "A") + label(4, "C") + kData +
           counting_tuple(4) + kEod,
       "\"T\",\r\n\"A\",,\"C\"\r\n1,2,3,4\r\n\x1a"},
      {"a first label for vector 3",
       header("T", 3, 1) + label(3, "B") + kData + counting_tuple(3) + kEod,
       "\"T\",\r\n,\"B\"\r\n1,2,3\r\n\x1a"},
      {"a lone LABEL item for vector 1 gives an empty label line",
       header("T", 2, 2) + label(1, "X") + kData + two_rows,
       "\"T\",\r\n\r\n1,2\r\n3,4\r\n\x1a"},
      {"LABEL items ahead of the counts, and other items, make no difference",
       item("TABLE", "0,1", "\"T\"") + label(2, "A") +
           item("COMMENT", "0,0", "\"note\"") + item("VECTORS", "0,2", "\"\"") +
           item("UNITS", "0,0", "\"kg\"") + item("TUPLES", "0,2", "\"\"") +
           kData + two_rows,
       "\"T\",\r\n\"A\"\r\n1,2\r\n3,4\r\n\x1a"},
      {"TRUELENGTH ahead of TUPLES is taken for it",
       item("TABLE", "0,1", "\"T\"") + item("VECTORS", "0,2", "\"\"") +
           item("TRUELENGTH", "0,1", "\"\"") + item("TUPLES", "0,3", "\"\"") +
           kData + tuple({str(""), str("A")}) + two_rows,
       "\"T\",\r\n\"A\"\r\n\x1a"},
      {"a LABEL item after DISPLAYUNITS is not seen",
       header("T", 2, 2) + item("DISPLAYUNITS", "0,0", "\"\"") + label(2, "A") +
           kData + two_rows,
       "\"T\",\r\n2\r\n3,4\r\n\x1a"},
      {"DISPLAYUNITS ahead of VECTORS leaves both counts 0",
       item("TABLE", "0,1", "\"T\"") + item("DISPLAYUNITS", "0,0", "\"\"") +
           item("VECTORS", "0,2", "\"\"") + item("TUPLES", "0,2", "\"\"") +
           kData + two_rows,
       "\"T\",\r\n\x1a"},
      {"an empty title line",
       item("TABLE", "0,1", "") + item("VECTORS", "0,2", "\"\"") +
           item("TUPLES", "0,2", "\"\"") + label(2, "A") + kData + two_rows,
       "\"\",\r\n\"A\"\r\n1,2\r\n3,4\r\n\x1a"},
      {"a title longer than any line window",
       header(std::string(300, 't'), 2, 2) + label(2, "A") + kData + two_rows,
       "\"" + std::string(300, 't') + "\",\r\n\"A\"\r\n1,2\r\n3,4\r\n\x1a"},
      {"a long item between the counts",
       item("TABLE", "0,1", "\"T\"") + item("VECTORS", "0,2", "\"\"") +
           item("COMMENT", "0,0", "\"" + std::string(500, 'c') + "\"") +
           item("TUPLES", "0,2", "\"\"") + label(2, "A") + kData + two_rows,
       "\"T\",\r\n\"A\"\r\n1,2\r\n3,4\r\n\x1a"},
  });
}

TEST(Dif, DataLines) {
  std::string labelled = header("T", 3, 2) + label(2, "A") + kData;
  run_cases({
      {"strings after the first tuple stand only in column 1; NA is empty",
       labelled + tuple({str("Jan"), str("East"), num("1")}) +
           tuple({str("Feb"), str("West"), "0,0\r\nNA\r\n"}) + kEod,
       "\"T\",\r\n\"A\"\r\n\"Jan\",\"East\",1\r\n\"Feb\",,\r\n\x1a"},
      {"numbers are copied as they stand",
       labelled + tuple({num("+7"), num("1.5E+3"), num(" 12")}) +
           tuple({num("-0.5"), num("007"), num("1e-2")}) + kEod,
       "\"T\",\r\n\"A\"\r\n+7,1.5E+3, 12\r\n-0.5,007,1e-2\r\n\x1a"},
      {"an unquoted string is taken to the end of its line",
       labelled + tuple({"1,0\r\nJan 24\r\n", num("1"), num("2")}) + kEod,
       "\"T\",\r\n\"A\"\r\n\"Jan 24\",1,2\r\n\x1a"},
      {"an unquoted string that begins with B is no BOT",
       labelled + tuple({"1,0\r\nBonn\r\n", num("1"), num("2")}) +
           tuple({str("Feb"), num("3"), num("4")}) + kEod,
       "\"T\",\r\n\"A\"\r\n\"Bonn\",1,2\r\n\"Feb\",3,4\r\n\x1a"},
      {"a doubled quote is one quote, written as an apostrophe",
       labelled + tuple({"1,0\r\n\"say \"\"hi\"\"\"\r\n", num("1"), num("2")}) +
           kEod,
       "\"T\",\r\n\"A\"\r\n\"say 'hi'\",1,2\r\n\x1a"},
      {"one vector with LABEL items: one value a line",
       header("T", 1, 2) + label(1, "X") + kData + tuple({num("5")}) +
           tuple({num("6")}) + kEod,
       "\"T\",\r\n\r\n5\r\n6\r\n\x1a"},
      {"one vector without LABEL items: an empty label line",
       header("T", 1, 2) + kData + tuple({str("A")}) + tuple({num("6")}) + kEod,
       "\"T\",\r\n\r\n6\r\n\x1a"},
      {"a vector count of 60 converts 51 values a tuple",
       header("T", 60, 2) + label(1, "X") + kData + counting_tuple(60) +
           counting_tuple(60) + kEod,
       "\"T\",\r\n\r\n" + lines(2, counting_line(51) + "\r\n") + "\x1a"},
      {"a tuple count of 80 converts 50 tuples",
       header("T", 1, 80) + label(1, "X") + kData +
           lines(80, counting_tuple(1)) + kEod,
       "\"T\",\r\n\r\n" + lines(50, "1\r\n") + "\x1a"},
      {"a longer tuple has the rest passed over, error values and all",
       header("T", 2, 2) + label(1, "X") + kData +
           tuple({num("1"), num("2"), "0,0\r\nERROR\r\n", str("B"), num("3")}) +
           tuple({num("4"), num("5")}) + kEod,
       "\"T\",\r\n\r\n1,2\r\n4,5\r\n\x1a"},
      {"a number is written when its indicator line begins with V",
       header("T", 4, 2) + kData +
           tuple({"0,1\r\n\"V\"\r\n", "0,2\r\n\"V\"\r\n", "0,3\r\nVALID\r\n",
                  "0,4\r\nv\r\n"}) +
           tuple({num("5"), "0,6\r\n\"V\"\r\n", "0,7\r\nNA\r\n",
                  "0,8\r\nV\r\n"}) +
           kEod,
       "\"T\",\r\n,3,\r\n5,,,8\r\n\x1a"},
      // "0,50" is a number's type line, whatever its indicator: the quote
      // that opens each indicator line here opens no string.
      {"a type of leading zeros is a number before a quoted indicator",
       header("T", 3, 1) + kData +
           tuple({"0,50\r\n\"V\r\n", "0,50\r\n\"V\r\n", "0,50\r\n\"V\r\n",
                  num("27")}) +
           kEod,
       "\"T\",\r\n,\r\n\x1a"},
  });
}

// Texts that a plain reading of DIF gets wrong, each with how it converts.
TEST(Dif, EndsOfTheText) {
  run_cases({
      {"the empty input is not convertible", "", ""},
      {"a header alone is not convertible", kSalesHeader, ""},
      {"a title without its closing quote at the end of the text",
       "TABLE\r\n0,1\r\n\"Sal", ""},
      {"no BOT after DATA", kSalesHeader + kData + kEod, ""},
      {"a text that ends after DATA", kSalesHeader + kSalesLabels + "DATA", ""},
      {"unclosed quotes end with their line",
       item("TABLE", "0,1", "\"Sales") + item("VECTORS", "0,2", "\"\"") +
           item("TUPLES", "0,1", "\"\"") + item("LABEL", "2,0", "\"A") + kData +
           tuple({"1,0\r\n\"Jan\r\n", num("5")}) + kEod,
       "\"Sales\",\r\n\"A\"\r\n\"Jan\",5\r\n\x1a"},
      {"nothing after the line that the last D ends is read, without EOD",
       header("T", 1, 3) + label(1, "X") + kData + tuple({"1,0\r\nOLD\r\n"}) +
           tuple({num("7")}),
       "\"T\",\r\n\r\n\"OLD\"\r\n\x1a"},
      {"a last D inside its line cuts nothing",
       header("T", 1, 3) + label(1, "X") + kData + tuple({str("OLD")}) +
           tuple({num("7")}),
       "\"T\",\r\n\r\n\"OLD\"\r\n7\r\n\x1a"},
      {"a text cut before EOD keeps its tuples",
       header("S", 2, 1) + label(2, "A") + kData +
           tuple({str("Jan"), num("5")}),
       "\"S\",\r\n\"A\"\r\n\"Jan\",5\r\n\x1a"},
      {"a string that begins with EOD is a value",
       header("S", 2, 2) + label(2, "A") + kData +
           tuple({"1,0\r\nEODx\r\n", num("5")}) +
           tuple({str("Feb"), num("6")}) + kEod,
       "\"S\",\r\n\"A\"\r\n\"EODx\",5\r\n\"Feb\",6\r\n\x1a"},
      {"a text cut inside a value ends its tuple",
       header("T", 3, 2) + label(2, "A") + kData + tuple({str("Jan")}) +
           "0,1D3\r\n",
       "\"T\",\r\n\"A\"\r\n\"Jan\",,\r\n\x1a"},
      {"a text cut after the type line of a string",
       header("T", 2, 2) + label(2, "A") + kData + tuple({str("Jan")}) +
           "1,D\r\n",
       "\"T\",\r\n\"A\"\r\n\"Jan\",\r\n\x1a"},
      {"a comma of either kind, then a number of zeros",
       header("T", 2, 3) + kData + tuple({str(""), str("B")}) +
           tuple({str("r"), num("1,234")}) + tuple({str("s"), num("00")}) +
           kEod,
       "\"T\",\r\n\"B\"\r\n\"r\",\r\n\"s\",00\r\n\x1a"},
      {"a number without its indicator line before the EOD",
       header("T", 2, 2) + label(2, "A") + kData + tuple({num("1"), num("2")}) +
           tuple({num("3"), "0,4\r\n"}) + "-1,0\r\nEOD",
       "\"T\",\r\n\"A\"\r\n1,2\r\n3,\r\n\x1a"},
      {"a number without its indicator line at the end of the text",
       header("T", 2, 2) + label(2, "A") + kData + tuple({num("1"), num("2")}) +
           tuple({num("3"), "0,4"}),
       "\"T\",\r\n\"A\"\r\n1,2\r\n3,\r\n\x1a"},
      {"a line beginning with 0x1A ends the data",
       header("T", 2, 3) + label(2, "A") + kData + tuple({num("1"), num("2")}) +
           "\x1a\r\n" + tuple({num("3"), num("4")}) + kEod,
       "\"T\",\r\n\"A\"\r\n1,2\r\n\x1a"},
      {"0x1A fill after EOD has no effect",
       kSalesHeader + kSalesLabels + kData + kSalesTuples + kEod +
           std::string(40, '\x1a'),
       kSalesTable},
      {"a tuple count beyond the data ends with the data",
       header("T", 2, 40000) + label(2, "A") + kData +
           tuple({num("1"), num("2")}) + tuple({num("3"), num("4")}) + kEod +
           "DATA\r\n" + tuple({num("5"), num("6")}) + kEod,
       "\"T\",\r\n\"A\"\r\n1,2\r\n3,4\r\n\x1a"},
  });
}

TEST(Dif, Counts) {
  std::string two_rows =
      tuple({num("1"), num("2")}) + tuple({num("3"), num("4")}) + kEod;
  run_cases({
      {"a tuple count past 65,535 does not wrap",
       header("T", 2, 65536) + label(2, "A") + kData + two_rows,
       "\"T\",\r\n\"A\"\r\n1,2\r\n3,4\r\n\x1a"},
      {"a vector count past 65,535 does not wrap",
       header("T", 65537, 2) + label(1, "X") + kData + two_rows,
       "\"T\",\r\n\r\n1,2" + std::string(49, ',') + "\r\n3,4" +
           std::string(49, ',') + "\r\n\x1a"},
      {"a vector count of 0 converts with no data lines",
       header("T", 0, 2) + label(2, "A") + kData + two_rows,
       "\"T\",\r\n\"A\"\r\n\x1a"},
      {"a tuple count of 0 converts with no data lines, BOT or not",
       header("T", 2, 0) + kData + kEod, "\"T\",\r\n\x1a"},
      {"a type of any size above 0 is a string",
       header("T", 2, 1) + label(2, "A") + kData +
           tuple({"40000,0\r\n\"big\"\r\n", "99999999,0\r\n\"huge\"\r\n"}) +
           kEod,
       "\"T\",\r\n\"A\"\r\n\"big\",\"huge\"\r\n\x1a"},
      {"a type beyond 32 bits is still a string",
       header("T", 2, 1) + label(2, "A") + kData +
           tuple({"4294967296,0\r\n\"big\"\r\n", num("1")}) + kEod,
       "\"T\",\r\n\"A\"\r\n\"big\",1\r\n\x1a"},
      {"a vector count beyond 32 bits gives 51 columns",
       header("T", 4294967297, 2) + label(1, "X") + kData + two_rows,
       "\"T\",\r\n\r\n1,2" + std::string(49, ',') + "\r\n3,4" +
           std::string(49, ',') + "\r\n\x1a"},
      {"a type line without its comma loses no line",
       header("T", 2, 1) + label(2, "A") + kData +
           tuple({"1\r\n\"a\"\r\n", "0\r\nV\r\n"}) + kEod,
       "\"T\",\r\n\"A\"\r\n\"a\",\r\n\x1a"},
  });
}

TEST(Dif, CountsWrittenTheOtherWayRound) {
  // Three tuples of two values, described as VECTORS 3 and TUPLES 2.
  std::string data = kData + tuple({str("Row"), str("Q1")}) +
                     tuple({str("N"), num("1")}) + tuple({str("S"), num("2")}) +
                     kEod;
  run_cases({
      {"swapped when each count matches the other's measure",
       header("T", 3, 2) + data,
       "\"T\",\r\n\"Q1\"\r\n\"N\",1\r\n\"S\",2\r\n\x1a"},
      {"kept when only one matches", header("T", 3, 4) + data,
       "\"T\",\r\n\"Q1\",\r\n\"N\",1,\r\n\"S\",2,\r\n\x1a"},
      {"kept when the first tuple is longer than the tuple count",
       header("T", 2, 1) + kData + counting_tuple(3) + counting_tuple(3) + kEod,
       "\"T\",\r\n2\r\n\x1a"},
      {"a label over two lines is one value of the first tuple",
       header("T", 3, 2) + kData +
           tuple({str("Row"), "1,0\r\n\"Q1\r\nEUR\"\r\n"}) +
           tuple({str("N"), num("1")}) + tuple({str("S"), num("2")}) + kEod,
       "\"T\",\r\n\"Q1 EUR\"\r\n\"N\",1\r\n\"S\",2\r\n\x1a"},
      {"a line beginning with B in a string is no tuple",
       header("T", 3, 2) + kData + tuple({str("Row"), str("Q1")}) +
           tuple({"1,0\r\n\"N\r\nBOT shelf\"\r\n", num("1")}) +
           tuple({str("S"), num("2")}) + kEod,
       "\"T\",\r\n\"Q1\"\r\n\"N BOT shelf\",1\r\n\"S\",2\r\n\x1a"},
      {"equal counts are kept",
       header("T", 3, 3) + kData + counting_tuple(3) + counting_tuple(3) +
           counting_tuple(3) + kEod,
       "\"T\",\r\n2,3\r\n1,2,3\r\n1,2,3\r\n\x1a"},
  });
}

// The BOT lines are counted as the vector count is read, held at 65,535:
// 70,000 tuples of three values, their counts written the other way round,
// are swapped as three would be.
TEST(Dif, ManyTuplesWrittenTheOtherWayRound) {
  std::string tuples = counting_tuple(3);
  std::string data;
  for (int i = 0; i < 70000; ++i) data += tuples;
  run_cases({
      {"70,000 tuples", header("T", 70000, 3) + kData + data + kEod,
       "\"T\",\r\n2,3\r\n" + lines(49, "1,2,3\r\n") + "\x1a"},
  });
}

TEST(Dif, TellsWhyATextIsRefused) {
  const std::string two_rows =
      tuple({num("1"), num("2")}) + tuple({num("3"), num("4")}) + kEod;
  const struct {
    const char* name;
    std::string input;
    asc::Refusal refusal;
  } cases[] = {
      {"empty", "", asc::Refusal::kNoTableLine},
      {"a first line before TABLE",
       "Notes\r\n" + header("T", 2, 2) + kData + two_rows,
       asc::Refusal::kNoTableLine},
      {"a header alone", header("T", 2, 2), asc::Refusal::kNoDataItem},
      {"an end marker before DATA",
       header("T", 2, 2) + "\x1a\r\n" + kData + two_rows,
       asc::Refusal::kNoDataItem},
      {"no BOT after DATA", header("T", 2, 2) + kData + kEod,
       asc::Refusal::kNoBotAfterData},
      {"converted", header("T", 2, 2) + kData + two_rows, asc::Refusal::kNone},
      {"converted without data lines", header("T", 0, 2) + kData + kEod,
       asc::Refusal::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asc::Conversion conversion = dif_conversion(c.input);
    EXPECT_EQ(conversion.refusal, c.refusal);
    EXPECT_EQ(conversion.converted(), c.refusal == asc::Refusal::kNone);
    EXPECT_EQ(conversion.text.empty(), !conversion.converted());
  }
}

TEST(Dif, OnlyATextWhoseFirstLineIsTableIsDif) {
  const std::string sales =
      kSalesHeader + kSalesLabels + kData + kSalesTuples + kEod;
  const std::string after_table = sales.substr(5);
  const std::string bom = "\xEF\xBB\xBF";
  run_cases({
      {"a byte-order mark before TABLE is passed over", bom + sales,
       kSalesTable},
      {"two byte-order marks", bom + bom + sales, ""},
      {"lower-case table", "table" + after_table, ""},
      {"more on the TABLE line", "TABLE 1" + after_table, ""},
      {"a first line before TABLE", "Notes\r\n" + sales, ""},
      {"a patch whose lines begin with D",
       "--- a/report\r\n+++ b/report\r\nDATA\r\n-1,0\r\nBOT\r\n0,1\r\nV\r\n",
       ""},
  });
}

TEST(Dif, StringsOverSeveralLines) {
  std::string labelled = header("T", 3, 2) + label(2, "A") + kData;
  std::string feb = tuple({str("Feb"), num("3"), num("4")}) + kEod;
  run_cases({
      {"a string over three lines, whose lines begin with - and EOD, ends "
       "no data",
       labelled +
           tuple({"1,0\r\n\"Packing:\r\n- 2 boxes\r\nEOD Friday\"\r\n",
                  num("1"), num("2")}) +
           feb,
       "\"T\",\r\n\"A\"\r\n\"Packing: - 2 boxes EOD Friday\",1,2\r\n"
       "\"Feb\",3,4\r\n\x1a"},
      {"a line beginning with B in a string is no BOT",
       header("T", 2, 2) + label(1, "X") + kData +
           tuple({"1,0\r\n\"Note\r\nBOT shelf\"\r\n", num("1"),
                  "1,0\r\n\"Bin\r\nBOT 4\"\r\n", num("9"),
                  "1,0\r\n\"Box\r\nBOT 5\"\r\n"}) +
           tuple({num("3"), num("4")}) + kEod,
       "\"T\",\r\n\r\n\"Note BOT shelf\",1\r\n3,4\r\n\x1a"},
      {"a line beginning with digits and no comma goes on",
       labelled +
           tuple({"1,0\r\n\"Total\r\n0 left\r\n12\"\r\n", num("1"), num("2")}) +
           feb,
       "\"T\",\r\n\"A\"\r\n\"Total 0 left 12\",1,2\r\n\"Feb\",3,4\r\n\x1a"},
      {"a line beginning with a comma goes on",
       labelled +
           tuple({"1,0\r\n\"Revenue\r\n, EUR\"\r\n", num("1"), num("2")}) + feb,
       "\"T\",\r\n\"A\"\r\n\"Revenue , EUR\",1,2\r\n\"Feb\",3,4\r\n\x1a"},
      // While no quote has followed the opening one, only the type lines of
      // the data, "0," and "1,", and "-1,0" end a string.
      {"lines beginning with other digits and a comma go on",
       header("T", 3, 3) + label(2, "A") + kData +
           tuple({str("Jan"), num("1"), num("2")}) +
           tuple({"1,0\r\n\"Step\r\n2,5 kg\"\r\n", num("7"), num("8")}) +
           tuple({"1,0\r\n\"Flat 4\r\n12, High Street\"\r\n", num("9"),
                  num("10")}) +
           kEod,
       "\"T\",\r\n\"A\"\r\n\"Jan\",1,2\r\n\"Step 2,5 kg\",7,8\r\n"
       "\"Flat 4 12, High Street\",9,10\r\n\x1a"},
      {"a line beginning with 0, or 1, ends the string",
       labelled + tuple({"1,0\r\n\"Step\r\n0,5\r\nV\r\n", num("8")}) +
           tuple({"1,0\r\n\"Qty\r\n1,0\r\n\"x\"\r\n", num("9")}) + kEod,
       "\"T\",\r\n\"A\"\r\n\"Step\",5,8\r\n\"Qty\",,9\r\n\x1a"},
      // A quote inside a line does not close the string: "12, x\"" is its
      // second line, and the third value is the number 4.
      {"a line holding a quote but not ending with one leaves it open",
       labelled + tuple({str("Jan"), num("1"), num("2")}) +
           tuple({str("Feb"), "1,0\r\n\"a\"\"b\r\n12, x\"\r\n", num("4")}) +
           kEod,
       "\"T\",\r\n\"A\"\r\n\"Jan\",1,2\r\n\"Feb\",,4\r\n\x1a"},
      {"a closed string passes over its further lines",
       labelled + tuple({"1,0\r\n\"abc\"\r\nmore\r\n", num("1"), num("2")}) +
           feb,
       "\"T\",\r\n\"A\"\r\n\"abc\",1,2\r\n\"Feb\",3,4\r\n\x1a"},
      {"doubled quotes in a string over lines",
       labelled +
           tuple(
               {"1,0\r\n\"say \"\"hi\r\nthere\"\"\"\r\n", num("1"), num("2")}) +
           feb,
       "\"T\",\r\n\"A\"\r\n\"say 'hi there'\",1,2\r\n\"Feb\",3,4\r\n\x1a"},
      {"a string over lines that is not written is passed over whole",
       labelled + tuple({str("Jan"), num("1"), num("2")}) +
           tuple({str("Feb"), "1,0\r\n\"Revenue\r\nEUR\"\r\n", num("4")}) +
           kEod,
       "\"T\",\r\n\"A\"\r\n\"Jan\",1,2\r\n\"Feb\",,4\r\n\x1a"},
      {"a string over three lines that is not written is passed over whole",
       labelled + tuple({str("Jan"), num("1"), num("2")}) +
           tuple(
               {str("Feb"), "1,0\r\n\"Revenue\r\nin\r\nEUR\"\r\n", num("4")}) +
           kEod,
       "\"T\",\r\n\"A\"\r\n\"Jan\",1,2\r\n\"Feb\",,4\r\n\x1a"},
      {"the dropped first value and a label of the first tuple span lines",
       header("T", 3, 2) + kData +
           tuple({"1,0\r\n\"Special\r\ncells\"\r\n",
                  "1,0\r\n\"Revenue\r\nEUR\"\r\n", str("B")}) +
           tuple({str("Jan"), num("1"), num("2")}) + kEod,
       "\"T\",\r\n\"Revenue EUR\",\"B\"\r\n\"Jan\",1,2\r\n\x1a"},
      {"strings of a type above 1 span lines too",
       header("T", 3, 2) + kData +
           tuple({"2,0\r\n\"Special\r\ncells\"\r\n",
                  "2,0\r\n\"Revenue\r\nEUR\"\r\n", str("B")}) +
           tuple({str("Jan"), num("1"), num("2")}) + kEod,
       "\"T\",\r\n\"Revenue EUR\",\"B\"\r\n\"Jan\",1,2\r\n\x1a"},
      {"a line beginning with 0x1A ends a string and the data",
       labelled + tuple({"1,0\r\n\"abc\r\n", "\x1a\r\n", num("2")}) + feb,
       "\"T\",\r\n\"A\"\r\n\"abc\",,\r\n\x1a"},
      {"title and label strings stay on one line",
       item("TABLE", "0,1", "\"Sales\r\n2026\"") +
           item("VECTORS", "0,3", "\"\"") + item("TUPLES", "0,1", "\"\"") +
           item("LABEL", "2,0", "\"Revenue\r\nEUR\"") + label(3, "B") + kData +
           counting_tuple(3) + kEod,
       "\"Sales\",\r\n\"Revenue\",\"B\"\r\n1,2,3\r\n\x1a"},
  });
}

// Some producers end lines with CR LF and write a line break inside a cell
// as a LF alone. In a text whose first line ends with CR LF, such a LF ends
// no open string, whatever the next line holds; other line ends, and every
// line end of a text whose first line ends otherwise, keep the line test.
TEST(Dif, ALoneLfInsideAStringOfACrLfTextIsALineBreak) {
  const std::string labelled = header("T", 3, 2) + label(2, "A") + kData;
  const std::string head = "\"T\",\r\n\"A\"\r\n";
  const std::string feb = tuple({str("Feb"), num("3"), num("4")}) + kEod;
  run_line_break_cases(
      convert_dif,
      {
          {"a number and its indicator",
           labelled +
               tuple({"1,0\r\n\"Note\n0,5\nV\nend\"\r\n", num("1"), num("2")}) +
               feb,
           head + "\"Note 0,5 V end\",1,2\r\n\"Feb\",3,4\r\n\x1a",
           head + "\"Note\",5,\r\n\"Feb\",3,4\r\n\x1a"},
          {"after a byte-order mark",
           "\xEF\xBB\xBF" + labelled +
               tuple({"1,0\r\n\"Note\n0,5\nV\nend\"\r\n", num("1"), num("2")}) +
               feb,
           head + "\"Note 0,5 V end\",1,2\r\n\"Feb\",3,4\r\n\x1a",
           head + "\"Note\",5,\r\n\"Feb\",3,4\r\n\x1a"},
          {"a line that looks like a special",
           labelled +
               tuple({"1,0\r\n\"Note\n-1,0\nBOT\nend\"\r\n", num("1"),
                      num("2")}) +
               feb,
           head + "\"Note -1,0 BOT end\",1,2\r\n\"Feb\",3,4\r\n\x1a",
           head + "\"Note\",,\r\n,,\r\n\x1a"},
          {"a LF alone after a closed string ends it before a type line",
           labelled + tuple({"1,0\r\n\"Note\"\n", num("1"), num("2")}) + feb,
           head + "\"Note\",1,2\r\n\"Feb\",3,4\r\n\x1a",
           head + "\"Note\",1,2\r\n\"Feb\",3,4\r\n\x1a"},
          {"a CR alone keeps the line test",
           labelled +
               tuple({"1,0\r\n\"Note\r0,5\rV\rend\"\r\n", num("1"), num("2")}) +
               feb,
           head + "\"Note\",5,\r\n\"Feb\",3,4\r\n\x1a",
           head + "\"Note\",5,\r\n\"Feb\",3,4\r\n\x1a"},
          {"a first line ended by LF alone keeps the line test",
           "TABLE\n" + labelled.substr(7) +
               tuple({"1,0\r\n\"Note\n0,5\nV\nend\"\r\n", num("1"), num("2")}) +
               feb,
           head + "\"Note\",5,\r\n\"Feb\",3,4\r\n\x1a",
           head + "\"Note\",5,\r\n\"Feb\",3,4\r\n\x1a"},
          {"a line beginning with 0x1A still ends the string and the data",
           labelled + tuple({"1,0\r\n\"abc\n\x1a\r\n", num("2")}) + feb,
           head + "\"abc\",,\r\n\x1a", head + "\"abc\",,\r\n\x1a"},
          // In the other forms the value "0,5" / "V" is read as a number, the
          // third of the tuple, and the search for the next BOT passes over
          // the lines after it and the string "Lager" / "Bonn".
          {"a tuple that ends inside a string",
           header("T", 3, 3) + kData +
               tuple({str("Name"), str("Qty"), str("Note")}) +
               tuple({str("Widget"), "1,0\r\n\"Menge:\n0,5\nV\nkg\"\r\n",
                      "1,0\r\n\"Lager\nBonn\"\r\n"}) +
               tuple({str("Gadget"), num("5"), str("x")}) + kEod,
           "\"T\",\r\n\"Qty\",\"Note\"\r\n\"Widget\",,\r\n\"Gadget\",5,"
           "\r\n\x1a",
           "\"T\",\r\n\"Qty\",\"Note\"\r\n\"Widget\",,5\r\n\"Gadget\",5,"
           "\r\n\x1a"},
      });
  // A CR LF inside a string of a CR LF text: the line test, in every form.
  run_cases({{"a CR LF before a number and its indicator ends it",
              labelled +
                  tuple({"1,0\r\n\"Note\r\n0,5\r\nV\r\nend\"\r\n", num("1"),
                         num("2")}) +
                  feb,
              head + "\"Note\",5,\r\n\"Feb\",3,4\r\n\x1a"}});
}

// A table of two columns, a name and a number, one tuple for each number
// value given, `written` of them within the tuple count; and the table it
// gives when the numbers are written as `fields`.
std::string number_column(const std::vector<std::string>& values, int written) {
  std::string out = header("T", 2, written) + label(2, "N") + kData;
  for (const std::string& v : values) out += tuple({str("r"), num(v)});
  return out + kEod;
}

std::string number_table(const std::vector<std::string>& fields) {
  std::string out = "\"T\",\r\n\"N\"\r\n";
  for (const std::string& f : fields) out += "\"r\"," + f + "\r\n";
  return out + "\x1a";
}

TEST(Dif, CommasInNumbersNeverSplitAField) {
  run_cases({
      {"a decimal comma is written as a point",
       number_column({"8,75", "0,5", "-0,25", "1,2345", "3,5E-4", "1234567,891",
                      "0,500", "12,5%", "8,75 kg"},
                     9),
       number_table({"8.75", "0.5", "-0.25", "1.2345", "3.5E-4", "1234567.891",
                     "0.500", "12.5%", "8.75 kg"})},
      {"group separators are dropped",
       number_column({"1,234,567", "1,234.5", "-1,234,567", "$1,234,567.89",
                      "1,234.50 EUR"},
                     5),
       number_table(
           {"1234567", "1234.5", "-1234567", "$1234567.89", "1234.50 EUR"})},
      {"commas of no kind give an empty field",
       number_column({"May 1, 2024", "1234,567,890", "1,23,4", ",5", "1,234,5",
                      "1,234 and 5.5"},
                     6),
       number_table({"", "", "", "", "", ""})},
      // One comma before three digits is either kind: every number value of
      // the data decides, the tuples past the tuple count too.
      {"a comma that may be either kind, in a file of decimal commas",
       number_column({"1,234", "12,000", "7", "2,5"}, 3),
       number_table({"1.234", "12.000", "7"})},
      {"a comma that may be either kind, in a file of group separators",
       number_column({"1,234", "12,000", "7", "1,000,000"}, 3),
       number_table({"1234", "12000", "7"})},
      {"a comma that may be either kind, in a file of both kinds",
       number_column({"1,234", "2,5", "1,000,000"}, 3),
       number_table({"", "2.5", "1000000"})},
      {"a comma that may be either kind, in a file of neither",
       number_column({"1,234", "12,000", "7"}, 3), number_table({"", "", "7"})},
  });
}

// A comma that may be either kind is decided by the number values as the
// value reader reads the data, written or not: a line that looks like a
// number of decimal commas but is the line of a string decides nothing.
TEST(Dif, OnlyNumberValuesDecideACommaOfEitherKind) {
  std::string first = header("T", 2, 2) + label(2, "N") + kData +
                      tuple({str("r"), num("1,234")});
  run_cases({
      {"a number value of a decimal comma decides",
       first + tuple({str("s"), num("2,5")}) + kEod,
       "\"T\",\r\n\"N\"\r\n\"r\",1.234\r\n\"s\",2.5\r\n\x1a"},
      {"so does one whose indicator is not V",
       first + tuple({str("s"), "0,2,5\r\nNA\r\n"}) + kEod,
       "\"T\",\r\n\"N\"\r\n\"r\",1.234\r\n\"s\",\r\n\x1a"},
      {"a string line without quotes is no number value",
       first + tuple({str("s"), "1,0\r\n0,2,5\r\n"}) + kEod,
       "\"T\",\r\n\"N\"\r\n\"r\",\r\n\"s\",\r\n\x1a"},
      {"nor is a line of a string over lines",
       first + tuple({str("s"), "1,0\r\n\"Dosis:\r\n0,2,5 mg\"\r\n"}) + kEod,
       "\"T\",\r\n\"N\"\r\n\"r\",\r\n\"s\",\r\n\x1a"},
      {"nor the value line of a number, read as the type line it is not",
       first + tuple({str("s"), "0,7\r\n0,2,5\r\n"}) + kEod,
       "\"T\",\r\n\"N\"\r\n\"r\",\r\n\"s\",\r\n\x1a"},
  });
}

TEST(Dif, QuotesInsideStringsAreWrittenAsApostrophes) {
  std::string labelled = header("T", 2, 1) + label(2, "A") + kData;
  auto one = [&](std::string_view string_line) {
    return labelled +
           tuple({"1,0\r\n" + std::string(string_line) + "\r\n", num("5")}) +
           kEod;
  };
  auto table = [](std::string_view field) {
    return "\"T\",\r\n\"A\"\r\n\"" + std::string(field) + "\",5\r\n\x1a";
  };
  run_cases({
      {"a doubled quote at the start", one("\"\"\"Doc\"\" Brown\""),
       table("'Doc' Brown")},
      {"a quote not doubled at the start", one("\"\"Doc\" Brown\""),
       table("'Doc' Brown")},
      {"a doubled quote inside", one("\"Monitor 24\"\" Full HD\""),
       table("Monitor 24' Full HD")},
      {"a closing quote followed by blanks and tabs", one("\"Nuts\" \t "),
       table("Nuts")},
      {"a quote followed by text does not close", one("\"Nuts\" 4 mm "),
       table("Nuts' 4 mm ")},
      {"a string that never closes runs to the end of its line",
       one("\"Bolts \"M8"), table("Bolts 'M8")},
      {"a lone quote is an unclosed empty string", one("\""), table("")},
      {"every quote of a line without an opening quote",
       one("Monitor 24\"\" HD\""), table("Monitor 24'' HD'")},
      {"title and label strings",
       item("TABLE", "0,1", "\"He said \"\"hi\"\"\"") +
           item("VECTORS", "0,2", "\"\"") + item("TUPLES", "0,1", "\"\"") +
           item("LABEL", "2,0", "\"24\"\" wide\"  ") + kData +
           counting_tuple(2) + kEod,
       "\"He said 'hi'\",\r\n\"24' wide\"\r\n1,2\r\n\x1a"},
      {"an unclosed title",
       item("TABLE", "0,1", "\"Sales \"Q1") + kData + counting_tuple(2) + kEod,
       "\"Sales 'Q1\",\r\n\x1a"},
  });
}

// While a string is open, only a line and the line after it with the shape
// of a record end it; any other line is a line of the string.
TEST(Dif, RecordShapedLinesEndAnOpenString) {
  std::string labelled = header("T", 3, 2) + label(2, "A") + kData;
  std::string feb = tuple({str("Feb"), num("3"), num("4")}) + kEod;
  auto with = [&](std::string_view string_lines) {
    return labelled +
           tuple({"1,0\r\n\"" + std::string(string_lines) + "\r\n", num("3"),
                  num("9.9")}) +
           feb;
  };
  auto table = [](std::string_view row) {
    return "\"T\",\r\n\"A\"\r\n" + std::string(row) + "\r\n\"Feb\",3,4\r\n\x1a";
  };
  run_cases({
      {"a number with a unit", with("Dosis:\r\n0,5 mg\""),
       table("\"Dosis: 0,5 mg\",3,9.9")},
      {"signed numbers and words", with("Toleranz:\r\n-1,0 bis +1,0 mm\""),
       table("\"Toleranz: -1,0 bis +1,0 mm\",3,9.9")},
      {"a number before a word", with("Zahlung:\r\n0,5\r\nVorkasse\""),
       table("\"Zahlung: 0,5 Vorkasse\",3,9.9")},
      {"a string's type line before an unquoted line",
       with("Liste\r\n1,0\r\nStand: Mai\""),
       table("\"Liste 1,0 Stand: Mai\",3,9.9")},
      {"a special before a line that is not BOT or EOD",
       with("Liste\r\n-1,0\r\nBOT 2\""), table("\"Liste -1,0 BOT 2\",3,9.9")},
      {"a blank in a record's line", with("Note\r\n0,5\r\nV \""),
       table("\"Note 0,5 V \",3,9.9")},
      // A record ends the string where it begins, unclosed: the values of
      // the record come next.
      {"a number and each indicator",
       labelled +
           tuple({"1,0\r\n\"Note\r\n0,1,234.5e+3\r\nV\r\n", num("9.9")}) +
           tuple({"1,0\r\n\"Note\r\n0,-2\r\nNA\r\n", num("9.9")}) + kEod,
       "\"T\",\r\n\"A\"\r\n\"Note\",1234.5e+3,9.9\r\n\"Note\",,9.9\r\n\x1a"},
      {"a string's type line before a quoted line",
       labelled + tuple({"1,0\r\n\"Note\r\n1,0\r\n\"x\"\r\n", num("9.9")}) +
           feb,
       "\"T\",\r\n\"A\"\r\n\"Note\",\"x\",9.9\r\n\"Feb\",3,4\r\n\x1a"},
      {"a special before BOT", labelled + tuple({"1,0\r\n\"Note\r\n"}) + feb,
       "\"T\",\r\n\"A\"\r\n\"Note\",,\r\n\"Feb\",3,4\r\n\x1a"},
      {"a special before EOD", labelled + tuple({"1,0\r\n\"Note\r\n"}) + kEod,
       "\"T\",\r\n\"A\"\r\n\"Note\",,\r\n\x1a"},
      {"a string open at the end of the data",
       labelled + tuple({"1,0\r\n\"Note\r\nmore"}),
       "\"T\",\r\n\"A\"\r\n\"Note more\",,\r\n\x1a"},
  });
}

// What a line is decides where a value ends: after a closed string only a
// special "-1,0", digits and a comma, or the end of the data begin the next
// value; a type of digits alone is still a string's, and any line beginning
// with "-" ends a tuple.
TEST(Dif, WhatALineIsDecidesWhereAValueEnds) {
  std::string labelled = header("T", 3, 2) + label(2, "A") + kData;
  std::string second = tuple({str("b"), num("7"), num("8")}) + kEod;
  run_cases({
      {"digits alone after a closed string are passed over",
       labelled + tuple({"1,0\r\n\"a\"\r\n12\r\n", num("5"), num("6")}) +
           second,
       "\"T\",\r\n\"A\"\r\n\"a\",5,6\r\n\"b\",7,8\r\n\x1a"},
      {"a lone 0 after a closed string is passed over",
       labelled + tuple({"1,0\r\n\"a\"\r\n0\r\n", num("5"), num("6")}) + second,
       "\"T\",\r\n\"A\"\r\n\"a\",5,6\r\n\"b\",7,8\r\n\x1a"},
      {"a sign that is no special after a closed string is passed over",
       labelled + tuple({"1,0\r\n\"a\"\r\n-5\r\n", num("5"), num("6")}) +
           second,
       "\"T\",\r\n\"A\"\r\n\"a\",5,6\r\n\"b\",7,8\r\n\x1a"},
      {"a sign that is no special ends a tuple at a value",
       labelled + tuple({num("1"), "-5,0\r\nV\r\n", num("6")}) + second,
       "\"T\",\r\n\"A\"\r\n1,,\r\n\"b\",7,8\r\n\x1a"},
      {"a string typed by digits alone spans lines as any string",
       header("T", 3, 2) + kData +
           tuple({"1\r\n\"x\r\n0,5\"\r\n", str("A"), str("B")}) + second,
       "\"T\",\r\n\"A\",\"B\"\r\n\"b\",7,8\r\n\x1a"},
  });
}

TEST(Dif, ShortTuplesAreFilledWithEmptyFields) {
  run_cases({
      {"the next tuple keeps its own line",
       kSalesHeader + kSalesLabels + kData + tuple({str("Jan"), num("10")}) +
           tuple({str("Feb"), num("11"), num("21")}) + tuple({str("Mar")}) +
           kEod,
       "\"Sales\",\r\n\"A\",\"B\"\r\n\"Jan\",10,\r\n\"Feb\",11,21\r\n"
       "\"Mar\",,\r\n\x1a"},
      {"an empty first tuple without LABEL items drops no value",
       header("T", 3, 2) + kData + kBot + counting_tuple(3) + kEod,
       "\"T\",\r\n,\r\n1,2,3\r\n\x1a"},
      {"a short first tuple gives a short label line",
       header("T", 3, 2) + kData + tuple({str(""), str("A")}) +
           counting_tuple(3) + kEod,
       "\"T\",\r\n\"A\",\r\n1,2,3\r\n\x1a"},
      {"a first tuple ended by EOD", header("T", 2, 1) + kData + kBot + kEod,
       "\"T\",\r\n\r\n\x1a"},
  });
}

// Every line that begins with B outside a string is a BOT to the search for
// the next tuple, an unquoted string such as "Bob" too; those the values of
// a tuple passed over are behind the search, however many they are.
TEST(Dif, TuplesOfLinesBeginningWithBAreReadWhole) {
  // 51 values a tuple, 50 of them unquoted strings "Bob": many more lines
  // beginning with B than tuples, each passed over with its value.
  std::vector<std::string> values = {num("1")};
  for (int i = 1; i < 51; ++i) values.push_back("1,0\r\nBob\r\n");
  std::string data;
  for (int i = 0; i < 4; ++i) data += tuple(values);
  std::string first = "1";
  std::string later = "1";
  for (int i = 1; i < 51; ++i) {
    first += ",\"Bob\"";
    later += ",";
  }
  run_cases({{"four tuples of 51 values",
              header("T", 51, 4) + label(2, "A") + kData + data + kEod,
              "\"T\",\r\n\"A\"\r\n" + first + "\r\n" + later + "\r\n" + later +
                  "\r\n" + later + "\r\n\x1a"}});
}

TEST(Dif, LabelVectorNumbers) {
  std::string rest = kData + counting_tuple(3) + kEod;
  run_cases({
      {"repeated, 0, a later 1 and past the last column are passed over",
       header("T", 3, 1) + label(2, "A") + label(2, "again") + label(0, "Z") +
           label(1, "X") + label(3, "B") + label(52, "F") + label(65535, "G") +
           label(99999, "H") + rest,
       "\"T\",\r\n\"A\",\"B\"\r\n1,2,3\r\n\x1a"},
      {"an item out of order is passed over",
       header("T", 3, 1) + label(3, "B") + label(2, "A") + rest,
       "\"T\",\r\n,\"B\"\r\n1,2,3\r\n\x1a"},
      {"labels beyond the vector count are written",
       header("T", 3, 1) + label(2, "A") + label(3, "B") + label(5, "E") + rest,
       "\"T\",\r\n\"A\",\"B\",,\"E\"\r\n1,2,3\r\n\x1a"},
      {"a label for the last column fills the line with empty fields",
       header("T", 3, 1) + label(51, "Z") + rest,
       "\"T\",\r\n" + std::string(49, ',') + "\"Z\"\r\n1,2,3\r\n\x1a"},
      {"a short text writes a long table",
       header("T", 51, 2) + label(51, "Z") + kData + tuple({num("1")}) +
           tuple({num("2")}) + kEod,
       "\"T\",\r\n" + std::string(49, ',') + "\"Z\"\r\n1" +
           std::string(50, ',') + "\r\n2" + std::string(50, ',') + "\r\n\x1a"},
  });
}

TEST(Dif, ProducerExports) {
  run_cases({
      {"office suite export with LF and no LABEL items",
       "TABLE\n0,1\n\"Sheet1\"\nVECTORS\n0,3\n\"\"\nTUPLES\n0,4\n\"\"\n"
       "DATA\n0,0\n\"\"\n"
       "-1,0\nBOT\n1,0\n\"Item\"\n1,0\n\"Count\"\n1,0\n\"Price\"\n"
       "-1,0\nBOT\n1,0\n\"Bolts\"\n0,250\nV\n0,0.05\nV\n"
       "-1,0\nBOT\n1,0\n\"Nuts\"\n1,0\n\"\"\n0,-21\nV\n"
       "-1,0\nBOT\n1,0\n\"\"\n0,12\nV\n0,1.5E+3\nV\n"
       "-1,0\nEOD\n",
       "\"Sheet1\",\r\n\"Count\",\"Price\"\r\n\"Bolts\",250,0.05\r\n"
       "\"Nuts\",,-21\r\n\"\",12,1.5E+3\r\n\x1a"},
      {"export with CR LF and TRUE, FALSE, NA and ERROR values",
       "TABLE\r\n0,1\r\n\"Checks\"\r\n"
       "VECTORS\r\n0,3\r\n\"\"\r\nTUPLES\r\n0,2\r\n\"\"\r\n"
       "LABEL\r\n1,0\r\n\"Name\"\r\nLABEL\r\n2,0\r\n\"Done\"\r\n"
       "LABEL\r\n3,0\r\n\"Score\"\r\n"
       "DATA\r\n0,0\r\n\"\"\r\n"
       "-1,0\r\nBOT\r\n1,0\r\n\"Ann\"\r\n0,1\r\nTRUE\r\n0,0\r\nNA\r\n"
       "-1,0\r\nBOT\r\n1,0\r\n\"Bob\"\r\n0,0\r\nFALSE\r\n0,0\r\nERROR\r\n"
       "-1,0\r\nEOD\r\n",
       "\"Checks\",\r\n\"Done\",\"Score\"\r\n\"Ann\",,\r\n\"Bob\",,\r\n\x1a"},
      {"export with CR LF and the counts the other way round",
       "TABLE\r\n0,1\r\n\"EXCEL\"\r\n"
       "VECTORS\r\n0,5\r\n\"\"\r\nTUPLES\r\n0,4\r\n\"\"\r\n"
       "DATA\r\n0,0\r\n\"\"\r\n"
       "-1,0\r\nBOT\r\n1,0\r\n\"Region\"\r\n1,0\r\n\"Q1\"\r\n1,0\r\n\"Q2\"\r\n"
       "1,0\r\n\"Q3\"\r\n"
       "-1,0\r\nBOT\r\n1,0\r\n\"North\"\r\n0,120\r\nV\r\n0,130.5\r\nV\r\n"
       "0,141\r\nV\r\n"
       "-1,0\r\nBOT\r\n1,0\r\n\"South\"\r\n0,98\r\nV\r\n0,-4\r\nV\r\n"
       "0,1.5E+3\r\nV\r\n"
       "-1,0\r\nBOT\r\n1,0\r\n\"East\"\r\n0,7\r\nV\r\n0,8\r\nV\r\n"
       "0,9\r\nV\r\n"
       "-1,0\r\nBOT\r\n1,0\r\n\"West\"\r\n1,0\r\n\"\"\r\n0,77\r\nV\r\n"
       "0,0\r\nNA\r\n"
       "-1,0\r\nEOD\r\n",
       "\"EXCEL\",\r\n\"Q1\",\"Q2\",\"Q3\"\r\n\"North\",120,130.5,141\r\n"
       "\"South\",98,-4,1.5E+3\r\n\"East\",7,8,9\r\n\"West\",,77,\r\n\x1a"},
  });
}

// Every DIF file that a spreadsheet program exported converts to the table
// stored beside it, as <name>.dif.ASC.
TEST(Dif, RealExportsConvertToTheirTables) {
  namespace fs = std::filesystem;
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(PRODUCERS_DIR)) {
    fs::path input = entry.path();
    if (input.extension() != ".dif") continue;
    SCOPED_TRACE(input.filename().string());
    fs::path table = input.string() + ".ASC";
    ASSERT_TRUE(fs::exists(table)) << "no stored table beside it";
    std::string out = convert_dif(read_file(input));
    EXPECT_EQ(out, read_file(table));
    EXPECT_EQ(asc_shape_error(out, asc::kMaxDifDataLines), "");
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

TEST(Dif, MixedLineEnds) {
  EXPECT_EQ(convert_dif("TABLE\n0,1\r\"Sales\"\r\nVECTORS\r0,3\n\"\"\n"
                        "TUPLES\r\n0,3\r\"\"\rLABEL\n2,0\n\"A\"\r"
                        "LABEL\r\n3,0\r\n\"B\"\nDATA\r0,0\n\"\"\r\n"
                        "-1,0\rBOT\n1,0\r\n\"Jan\"\r0,10\nV\r\n0,20\rV\n"
                        "-1,0\nBOT\r1,0\n\"Feb\"\n0,11\rV\r0,21\r\nV\r\n"
                        "-1,0\r\nBOT\n1,0\r\"Mar\"\n0,12\nV\n0,22\r\nV\r"
                        "-1,0\nEOD\r\n"),
            kSalesTable);
}

TEST(Dif, ASecondConversionStartsClean) {
  EXPECT_EQ(
      convert_dif(kSalesHeader + kSalesLabels + kData + kSalesTuples + kEod),
      kSalesTable);
  EXPECT_EQ(convert_dif(header("T", 2, 2) + kData + tuple({str(""), str("B")}) +
                        tuple({str("Jan"), str("x")}) + kEod),
            "\"T\",\r\n\"B\"\r\n\"Jan\",\r\n\x1a");
}

TEST(Dif, EveryCutOfAFileIsATableOrRefused) {
  std::vector<Case> files = {
      {"sales", kSalesHeader + kSalesLabels + kData + kSalesTuples + kEod,
       kSalesTable},
      {"strings over several lines",
       "\xEF\xBB\xBF" + header("T", 2, 2) + kData +
           tuple({"1,0\r\n\"Special\r\ncells\"\r\n",
                  "1,0\r\n\"Q1\r\nBOT 3\"\r\n"}) +
           tuple({"1,0\r\n\"Packing:\r\n- 2 boxes\r\nEOD Friday\"\r\n",
                  num("1")}) +
           kEod,
       "\"T\",\r\n\"Q1 BOT 3\"\r\n\"Packing: - 2 boxes EOD Friday\",1\r\n"
       "\x1a"},
      {"a number without its indicator line before the EOD",
       header("T", 3, 2) + kData + counting_tuple(3) +
           tuple({num("4"), num("5"), "0,6\r\n"}) + "-1,0\r\nEOD",
       "\"T\",\r\n2,3\r\n4,5,\r\n\x1a"},
  };
  for (const Case& file : files) {
    SCOPED_TRACE(file.name);
    for (const char* end : {"\r\n", "\n"}) {
      std::string whole = with_line_ends(file.input, end);
      for (std::size_t n = 0; n <= whole.size(); ++n) {
        SCOPED_TRACE(testing::PrintToString(end) + " cut at " +
                     std::to_string(n));
        // A copy of exactly n bytes, so that a read past the end is a fault
        // the sanitizers see.
        std::unique_ptr<char[]> cut(new char[n]);
        std::copy(whole.data(), whole.data() + n, cut.get());
        std::string out = convert_dif(std::string_view(cut.get(), n));
        if (!out.empty()) {
          EXPECT_EQ(asc_shape_error(out, asc::kMaxDifDataLines, true), "");
        }
        if (n == whole.size()) {
          EXPECT_EQ(out, file.expected);
        }
      }
    }
  }
}

}  // namespace
