#include "recode/recode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dif/dif.h"
#include "sylk/sylk.h"

// The C library's converter, the reference for the code pages' tables,
// where there is one (not on Windows).
#if __has_include(<iconv.h>)
#include <iconv.h>
#define HAVE_ICONV 1
#endif

namespace {

using recode::Charset;

std::string recoded(std::string_view input, Charset charset) {
  recode::Storage storage;
  return std::string(recode::recode(input, charset, &storage));
}

// The table of a SYLK text whose title is `title`, in `charset`; "" when
// it is refused.
std::string sylk_title_table(std::string_view title, Charset charset) {
  std::string input =
      "ID;PX\r\nC;Y1;X1;K\"" + std::string(title) + "\"\r\nE\r\n";
  recode::Storage storage;
  asc::Conversion conversion =
      recode::convert(sylk_conversion, input, charset, &storage);
  return conversion.text.str();
}

std::string title_line(std::string_view text) {
  return std::string(text) + ",\r\n\x1a";
}

// é ü ß € Č Ж ½ and a snowman, which no code page has; the bytes expected
// are those of the pages' published tables.
TEST(Recode, CharactersOfEachCodePage) {
  const std::string utf8 =
      "\u00e9 \u00fc \u00df \u20ac \u010c \u0416 \u00bd \u2603";
  // The same text as far as Windows-1252 has it: é ü ß € ½.
  const std::string cp1252 = "\xe9 \xfc \xdf \x80 \xbd";
  struct Case {
    const char* name;
    Charset charset;
    std::string from_utf8;
    std::string from_cp1252;
  };
  const Case cases[] = {
      {"437", Charset::k437, "\x82 \x81 \xe1 ? ? ? \xab ?",
       "\x82 \x81 \xe1 ? \xab"},
      {"850", Charset::k850, "\x82 \x81 \xe1 ? ? ? \xab ?",
       "\x82 \x81 \xe1 ? \xab"},
      {"852", Charset::k852, "\x82 \x81 \xe1 ? \xac ? ? ?",
       "\x82 \x81 \xe1 ? ?"},
      {"858", Charset::k858, "\x82 \x81 \xe1 \xd5 ? ? \xab ?",
       "\x82 \x81 \xe1 \xd5 \xab"},
      {"865", Charset::k865, "\x82 \x81 \xe1 ? ? ? \xab ?",
       "\x82 \x81 \xe1 ? \xab"},
      {"866", Charset::k866, "? ? ? ? ? \x86 ? ?", "? ? ? ? ?"},
      {"1250", Charset::k1250, "\xe9 \xfc \xdf \x80 \xc8 ? ? ?",
       "\xe9 \xfc \xdf \x80 ?"},
      {"1252", Charset::k1252, "\xe9 \xfc \xdf \x80 ? ? \xbd ?",
       "\xe9 \xfc \xdf \x80 \xbd"},
      {"utf-8", Charset::kUtf8, utf8, "\u00e9 \u00fc \u00df \u20ac \u00bd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(recoded("x;" + utf8 + "\r\n", c.charset),
              "x;" + c.from_utf8 + "\r\n");
    EXPECT_EQ(recoded("x;" + cp1252 + "\r\n", c.charset),
              "x;" + c.from_cp1252 + "\r\n");
  }
}

// Which reading a whole input gets: UTF-8 only when every byte of it is
// UTF-8, else Windows-1252 from its first byte on.
TEST(Recode, InputIsUtf8OnlyWhenWhollyValid) {
  struct Case {
    const char* name;
    std::string input;
    std::string in_850;
  };
  const Case cases[] = {
      {"ASCII", "plain ;\r\n\x1a", "plain ;\r\n\x1a"},
      {"UTF-8", "\u00e9\u00e9", "\x82\x82"},
      {"a byte-order mark is passed over", "\xef\xbb\xbf\u00e9", "\x82"},
      // é in UTF-8, then é in Windows-1252: the whole is Windows-1252, the
      // first two bytes Ã and ©.
      {"UTF-8 first, then a byte that is not", "a\u00e9b\xe9",
       "a\xc7\xb8"
       "b\x82"},
      {"an overlong form", "\xc0\xa9", "\xb7\xb8"},
      {"an overlong form of three bytes", "\xe0\x80\x80", "\x85??"},
      {"an overlong form of four bytes", "\xf0\x80\x80\x80", "\xd0???"},
      {"a surrogate", "\xed\xa0\x80", "\xa1\xff?"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\x93???"},
      {"a character of four bytes", "\xf0\x9f\x98\x80!", "?!"},
      // Windows-1252 leaves 0x81 unused: it stands for the control
      // character U+0081, which 850 lacks.
      {"a byte Windows-1252 leaves unused", "\x81", "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(recoded(c.input, Charset::k850), c.in_850);
  }
  // A character cut short by the end of the input, even where the bytes
  // after the end would complete it.
  std::string whole = "ab\u00e9";
  EXPECT_EQ(recoded(std::string_view(whole).substr(0, 3), Charset::k850),
            "ab\xc7");
  // Text that needs no recoding is not copied.
  recode::Storage storage;
  std::string ascii = "ID;P\r\nE\r\n";
  EXPECT_EQ(recode::recode(ascii, Charset::k850, &storage).data(),
            ascii.data());
  std::string utf8 = "\u00e9";
  EXPECT_EQ(recode::recode(utf8, Charset::kUtf8, &storage).data(), utf8.data());
}

// Each bound of a UTF-8 character, seen in a UTF-8 table: the form just
// inside stays as it stands, the form just outside makes the whole input
// Windows-1252, recoded into UTF-8, so that the table never holds a byte
// that is not UTF-8.
TEST(Recode, BoundsOfUtf8Characters) {
  struct Case {
    const char* name;
    std::string input;
    std::string in_utf8;
  };
  const Case cases[] = {
      {"the lowest character of two bytes", "\xc2\x80", "\xc2\x80"},
      {"an overlong form of two bytes", "\xc1\xbf", "\u00c1\u00bf"},
      {"the highest character of two bytes", "\xdf\xbf", "\xdf\xbf"},
      {"the lowest character of three bytes", "\xe0\xa0\x80", "\xe0\xa0\x80"},
      {"the highest overlong form of three bytes", "\xe0\x9f\xbf",
       "\u00e0\u0178\u00bf"},
      {"the last character before the surrogates", "\xed\x9f\xbf",
       "\xed\x9f\xbf"},
      {"the first surrogate", "\xed\xa0\x80", "\u00ed\u00a0\u20ac"},
      {"the highest character of three bytes", "\xef\xbf\xbf", "\xef\xbf\xbf"},
      {"the lowest character of four bytes", "\xf0\x90\x80\x80",
       "\xf0\x90\x80\x80"},
      {"the highest overlong form of four bytes", "\xf0\x8f\xbf\xbf",
       "\u00f0\u008f\u00bf\u00bf"},
      {"U+10FFFF, the last character", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\u00f4\u0090\u20ac\u20ac"},
      {"a lead byte past F4", "\xf5\x80\x80\x80", "\u00f5\u20ac\u20ac\u20ac"},
      {"a lead byte of a form longer than four bytes", "\xf8\x88\x80\x80\x80",
       "\u00f8\u02c6\u20ac\u20ac\u20ac"},
      {"a second byte past BF", "\xc2\xc0", "\u00c2\u00c0"},
      {"a second byte that is ASCII", "\xc2\x7f", "\u00c2\x7f"},
      {"a third byte past BF", "\xe2\x82\xc0", "\u00e2\u201a\u00c0"},
      {"a byte that begins no character", "\x80", "\u20ac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(recoded("a" + c.input + "z", Charset::kUtf8),
              "a" + c.in_utf8 + "z");
  }
}

// The first and the last character of each page's table, which is ordered
// by character: a no-break space and \u25a0 in the DOS pages, a no-break
// space and \u2122 in the Windows ones. Each page reaches both ends of its
// table, whichever way it is read.
TEST(Recode, EndsOfEachPageTable) {
  const std::string utf8 = "\u00a0 \u25a0 \u2122";
  struct Case {
    const char* name;
    Charset charset;
    std::string from_utf8;
    unsigned char last_byte;
    char32_t last;
  };
  const Case cases[] = {
      {"437", Charset::k437, "\xff \xfe ?", 0xfe, U'\u25a0'},
      {"850", Charset::k850, "\xff \xfe ?", 0xfe, U'\u25a0'},
      {"852", Charset::k852, "\xff \xfe ?", 0xfe, U'\u25a0'},
      {"858", Charset::k858, "\xff \xfe ?", 0xfe, U'\u25a0'},
      {"865", Charset::k865, "\xff \xfe ?", 0xfe, U'\u25a0'},
      {"866", Charset::k866, "\xff \xfe ?", 0xfe, U'\u25a0'},
      {"1250", Charset::k1250, "\xa0 ? \x99", 0x99, U'\u2122'},
      {"1252", Charset::k1252, "\xa0 ? \x99", 0x99, U'\u2122'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(recoded(utf8, c.charset), c.from_utf8);
    EXPECT_EQ(recode::character_of(c.charset, c.last_byte), c.last);
    unsigned char space = static_cast<unsigned char>(c.from_utf8[0]);
    EXPECT_EQ(recode::character_of(c.charset, space), U'\u00a0');
  }
}

// ASCII stays itself wherever it stands, also after the first byte that is
// not: an input read as Windows-1252 is recoded byte by byte from there.
TEST(Recode, AsciiStaysAfterTheFirstByteThatIsNot) {
  std::string ascii;
  for (int c = 0; c < 0x80; ++c) ascii.push_back(static_cast<char>(c));
  EXPECT_EQ(recoded("\xe9" + ascii, Charset::k850), "\x82" + ascii);
  EXPECT_EQ(recoded("\xe9" + ascii, Charset::kUtf8), "\u00e9" + ascii);
  EXPECT_EQ(recoded("\u00e9" + ascii, Charset::k850), "\x82" + ascii);
}

#ifdef HAVE_ICONV
// A text converted by the C library's iconv, from the character set `from`
// to `to`; "" when iconv cannot convert it.
std::string by_iconv(const char* from, const char* to,
                     const std::string& text) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv knows no " << from;
    return "";
  }
  std::string in = text;
  std::string out(16, '\0');
  char* in_at = in.data();
  std::size_t in_left = in.size();
  char* out_at = out.data();
  std::size_t out_left = out.size();
  std::size_t done = iconv(cd, &in_at, &in_left, &out_at, &out_left);
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1)) return "";
  out.resize(out.size() - out_left);
  return out;
}

// Every byte 0x80 to 0xFF of every code page against the tables of the C
// library: the character a reader of the table sees for it, and the byte
// that character is recoded into. And every byte of an input read as
// Windows-1252, whose five unused bytes stand for the control characters
// of the same number.
TEST(Recode, EveryByteOfEachPageAsTheCLibraryHasIt) {
  struct Page {
    Charset charset;
    const char* name;
  };
  const Page pages[] = {
      {Charset::k437, "CP437"},   {Charset::k850, "CP850"},
      {Charset::k852, "CP852"},   {Charset::k858, "CP858"},
      {Charset::k865, "CP865"},   {Charset::k866, "CP866"},
      {Charset::k1250, "CP1250"}, {Charset::k1252, "CP1252"},
  };
  for (const Page& page : pages) {
    for (int b = 0x80; b <= 0xff; ++b) {
      SCOPED_TRACE(std::string(page.name) + " byte " + std::to_string(b));
      const std::string byte(1, static_cast<char>(b));
      const std::string utf8 = by_iconv(page.name, "UTF-8", byte);
      const std::string utf32 = by_iconv(page.name, "UTF-32LE", byte);
      char32_t character = 0;
      if (utf32.size() == 4) {
        for (int i = 3; i >= 0; --i) {
          character = character << 8 | static_cast<unsigned char>(utf32[i]);
        }
      }
      EXPECT_EQ(recode::character_of(page.charset, b), character);
      if (!utf8.empty()) {
        EXPECT_EQ(recoded(utf8, page.charset), byte);
      }
    }
  }
  for (int b = 0x80; b <= 0xff; ++b) {
    SCOPED_TRACE("read as Windows-1252, byte " + std::to_string(b));
    const std::string byte(1, static_cast<char>(b));
    std::string utf8 = by_iconv("CP1252", "UTF-8", byte);
    if (utf8.empty()) utf8 = "\xc2" + byte;  // U+0080 to U+00BF
    EXPECT_EQ(recoded(byte, Charset::kUtf8), utf8);
  }
}
#endif  // HAVE_ICONV

// ASCII is passed over eight bytes at a time: a character is found and
// recoded at any offset from the start, in a text of any length.
TEST(Recode, ACharacterAtAnyOffsetIsRecoded) {
  for (std::size_t before = 0; before < 20; ++before) {
    for (std::size_t after = 0; after < 12; ++after) {
      SCOPED_TRACE(std::to_string(before) + " bytes before, " +
                   std::to_string(after) + " after");
      const std::string a(before, 'a');
      const std::string b(after, 'b');
      EXPECT_EQ(recoded(a + "\u00e9" + b, Charset::k850), a + "\x82" + b);
      EXPECT_EQ(recoded(a + "\xe9" + b, Charset::kUtf8), a + "\u00e9" + b);
    }
  }
}

// What a table's bytes stand for, as a reader of the table shows them.
TEST(Recode, CharactersOfBytes) {
  EXPECT_EQ(recode::character_of(Charset::k850, 'A'), U'A');
  EXPECT_EQ(recode::character_of(Charset::k850, 0x81), U'\u00fc');
  EXPECT_EQ(recode::character_of(Charset::k858, 0xd5), U'\u20ac');
  EXPECT_EQ(recode::character_of(Charset::k866, 0x86), U'\u0416');
  EXPECT_EQ(recode::character_of(Charset::k1252, 0x80), U'\u20ac');
  EXPECT_EQ(recode::character_of(Charset::k1252, 0x81), 0u);
  EXPECT_EQ(recode::character_of(Charset::kUtf8, 0xc3), 0u);
}

TEST(Recode, Utf8TablesFromWindows1252) {
  EXPECT_EQ(recoded("M\xfcller \x80 \x81", Charset::kUtf8),
            "M\u00fcller \u20ac \u0081");
  EXPECT_EQ(recoded("\xef\xbb\xbf\u00fc", Charset::kUtf8), "\u00fc");
}

// Every rule counts characters once the input is in a code page: a text of
// accented letters keeps 21 of them. A UTF-8 table keeps what fits in 21
// bytes, and never part of a character.
TEST(Recode, TextsCutAtTwentyOneCharacters) {
  std::string letters;
  for (int i = 0; i < 25; ++i) letters += "\u00e9";
  EXPECT_EQ(sylk_title_table(letters, Charset::k850),
            title_line(std::string(21, '\x82')));
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "\u00e9";
  EXPECT_EQ(sylk_title_table(letters, Charset::kUtf8), title_line(ten));
  // Three-byte characters: seven of them fill the 21 bytes exactly.
  std::string euros;
  for (int i = 0; i < 9; ++i) euros += "\u20ac";
  EXPECT_EQ(sylk_title_table(euros, Charset::kUtf8),
            title_line(euros.substr(0, 21)));
  EXPECT_EQ(sylk_title_table("a" + euros, Charset::kUtf8),
            title_line("a" + euros.substr(0, 18)));
  // In a code page no byte is part of a longer character, even where the
  // bytes at the cut would make one in UTF-8: in 866 "\u0440\u0438\u043c" is
  // E0 A8 AC.
  std::string cyrillic;
  for (int i = 0; i < 20; ++i) cyrillic += "\u0430";
  EXPECT_EQ(sylk_title_table(cyrillic + "\u0440\u0438\u043c", Charset::k866),
            title_line(std::string(20, '\xa0') + "\xe0"));
}

// A DIF title line without its opening quote has its first byte passed
// over. In a UTF-8 table that byte takes the rest of its character with it,
// and nothing else: the characters after it stay, and the table ends in one
// end byte.
TEST(Recode, APassedOverByteTakesTheRestOfItsCharacter) {
  struct Case {
    const char* name;
    std::string title;  // the TABLE item's string line
    std::string table;
  };
  const Case cases[] = {
      {"a character of two bytes", "\u00e9clair", "\"clair\",\r\n\x1a"},
      {"a character of three bytes", "\u20acuro", "\"uro\",\r\n\x1a"},
      {"a character after it", "\u00e9\u00e9t\u20ac",
       "\"\u00e9t\u20ac\",\r\n\x1a"},
      {"read as Windows-1252", "\xe9t\xe9", "\"t\u00e9\",\r\n\x1a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dif =
        "TABLE\r\n0,1\r\n" + c.title +
        "\r\nDATA\r\n0,0\r\n\"\"\r\n-1,0\r\nBOT\r\n-1,0\r\nEOD\r\n";
    recode::Storage storage;
    EXPECT_EQ(recode::convert(dif_conversion, dif, Charset::kUtf8, &storage)
                  .text.str(),
              c.table);
  }
}

// A byte-order mark is passed over, and the text after it recoded.
TEST(Recode, ByteOrderMarkBeforeTheHeader) {
  std::string sylk = "\xef\xbb\xbfID;PX\r\nC;Y1;X1;K\"M\u00fcller\"\r\nE\r\n";
  recode::Storage storage;
  EXPECT_EQ(recode::convert(sylk_conversion, sylk, Charset::k437, &storage)
                .text.str(),
            title_line("M\x81ller"));
  std::string dif =
      "\xef\xbb\xbfTABLE\r\n0,1\r\n\"Stra\u00dfe\"\r\n"
      "DATA\r\n0,0\r\n\"\"\r\n-1,0\r\nBOT\r\n-1,0\r\nEOD\r\n";
  EXPECT_EQ(
      recode::convert(dif_conversion, dif, Charset::k1252, &storage).text.str(),
      convert_dif("TABLE\r\n0,1\r\n\"Stra\xdf"
                  "e\"\r\n"
                  "DATA\r\n0,0\r\n\"\"\r\n-1,0\r\nBOT\r\n-1,0\r\nEOD\r\n"));
}

TEST(Recode, RefusedInputStaysRefused) {
  recode::Storage storage;
  asc::Conversion conversion =
      recode::convert(sylk_conversion, "\u00e9", Charset::kUtf8, &storage);
  EXPECT_EQ(conversion.refusal, asc::Refusal::kNoSylkHeader);
  EXPECT_TRUE(conversion.text.empty());
}

TEST(Recode, NamesOfCharsets) {
  struct Case {
    const char* name;
    bool known;
    Charset charset;
  };
  const Case cases[] = {
      {"437", true, Charset::k437},
      {"850", true, Charset::k850},
      {"cp850", true, Charset::k850},
      {"IBM850", true, Charset::k850},
      {"Cp852", true, Charset::k852},
      {"858", true, Charset::k858},
      {"ibm865", true, Charset::k865},
      {"CP866", true, Charset::k866},
      {"1250", true, Charset::k1250},
      {"Windows-1250", true, Charset::k1250},
      {"cp1252", true, Charset::k1252},
      {"utf-8", true, Charset::kUtf8},
      {"UTF8", true, Charset::kUtf8},
      {"", false, Charset::k437},
      {"cp", false, Charset::k437},
      {"8500", false, Charset::k437},
      {"85", false, Charset::k437},
      {"ibm1252", false, Charset::k437},
      {"windows-850", false, Charset::k437},
      {"utf-8x", false, Charset::k437},
      {"utf8x", false, Charset::k437},
      {"cpibm850", false, Charset::k437},
      {"cpwindows-1252", false, Charset::k437},
      {"utf-16", false, Charset::k437},
      {"latin1", false, Charset::k437},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Charset charset = Charset::k437;
    EXPECT_EQ(recode::find_charset(c.name, &charset), c.known);
    EXPECT_EQ(charset, c.charset);
  }
}

// A spill file held in a string, as the frame's scratch file holds it on
// the disk.
class StringSpill : public recode::Storage::Spill {
 public:
  bool open() override {
    ++opened;
    return true;
  }
  bool write(std::uint64_t offset, const char* bytes,
             std::size_t size) override {
    if (file.size() < offset + size) file.resize(offset + size);
    file.replace(offset, size, bytes, size);
    return true;
  }
  const char* view(std::size_t size) override {
    file.resize(size);
    return file.data();
  }
  std::string file;
  int opened = 0;
};

TEST(Recode, ALargeTextGoesToTheSpillFileAsItWouldToMemory) {
  const std::size_t large = recode::Storage::kSpillFrom + 1;
  std::string utf8, not_utf8_late, cp1252;
  while (utf8.size() < large) utf8 += "ab \u00e9\u20ac\u00fc";
  // UTF-8 past the first buffers written out, then a byte that is not: read
  // again as Windows-1252 from its first byte that is not ASCII.
  not_utf8_late = utf8 + "\xff";
  while (cp1252.size() < large) cp1252 += "ab \xe9\x80\xfc";
  struct {
    const char* name;
    const std::string& input;
    Charset charset;
  } const cases[] = {
      {"UTF-8 into 850", utf8, Charset::k850},
      {"UTF-8, then a byte that is not, into 1252", not_utf8_late,
       Charset::k1252},
      {"Windows-1252 into UTF-8", cp1252, Charset::kUtf8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StringSpill spill;
    recode::Storage spilled(&spill);
    const std::string through_file(
        recode::recode(c.input, c.charset, &spilled));
    EXPECT_EQ(spill.opened, 1);
    EXPECT_TRUE(through_file == recoded(c.input, c.charset))
        << "the texts differ";
  }
  // A small text stays in memory.
  StringSpill spill;
  recode::Storage storage(&spill);
  EXPECT_EQ(recode::recode("\u00e9", Charset::k850, &storage), "\x82");
  EXPECT_EQ(spill.opened, 0);
}

TEST(Recode, IncompleteCharactersAreCutAcrossTheRunsOfATable) {
  // Runs of the source are kept as runs; the bytes of a character may lie
  // in two runs, one of the source and one of the table's own bytes.
  const std::string source = std::string(300, 'a') + "\u00e9\xc3";
  const std::string_view s = source;
  struct {
    const char* name;
    std::string own;  // put after the source's first 301 bytes
    std::string expected;
  } const cases[] = {
      {"a character split between the runs is whole", "\xa9z",
       std::string(300, 'a') + "\u00e9z"},
      {"a lead byte whose character the next run does not end", "z",
       std::string(300, 'a') + "z"},
      {"a byte that goes on no character", "\xa9\xa9z",
       std::string(300, 'a') + "\u00e9z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asc::Writer writer(s);
    writer.put(s.substr(0, 301));
    writer.put(c.own);
    asc::Text table = recode::whole_characters(writer.finish_text(), s);
    EXPECT_EQ(table.str(), c.expected + "\x1a");
    // The long run is still a run of the source.
    ASSERT_FALSE(table.runs().empty());
    EXPECT_EQ(table.runs()[0].data(), source.data());
  }
}

TEST(Recode, IncompleteCharactersAreCutFromRunsThatChangeAsWritten) {
  // A long run of the source whose quotes become apostrophes as it is
  // written stays such a run around a byte that is cut, and is not made.
  const std::string half = std::string(300, 'a') + "\"\"q\"\"" + "\u00e9";
  const std::string source = half + "\xa9" + half;
  const std::string_view s = source;
  const std::string half_out = std::string(300, 'a') + "'q'" + "\u00e9";
  asc::Writer writer(s);
  writer.put(s, asc::Mapping::kQuotesAsApostrophes);
  asc::Text table = recode::whole_characters(writer.finish_text(), s);
  EXPECT_EQ(table.str(), half_out + half_out + "\x1a");
  // Each part is kept as a run of the source that changes as it is written.
  std::vector<asc::Text::PutRun> runs = table.put_runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_TRUE(runs[0].mapped);
  EXPECT_EQ(runs[0].bytes, half);
  EXPECT_TRUE(runs[1].mapped);
  EXPECT_EQ(runs[1].bytes, half);
}

}  // namespace
