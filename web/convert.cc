// The converters for JavaScript: C functions over the module's memory. Each
// takes the whole input and hands back the table text in a buffer of its
// own, which the caller frees with free(), and the outcome of the
// conversion.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "asc/asc.h"
#include "dif/dif.h"
#include "recode/recode.h"
#include "sylk/sylk.h"

namespace {

// The outcome of a conversion as JavaScript reads it: converted, one of
// the converters' reasons for refusing the input, or too little memory.
// asc.mjs knows these numbers.
enum Outcome : std::uint32_t {
  kConverted = 0,
  kNoSylkHeader = 1,
  kNoTableLine = 2,
  kNoDataItem = 3,
  kNoBotAfterData = 4,
  kOutOfMemory = 5,
};

Outcome outcome_of(asc::Refusal refusal) {
  switch (refusal) {
    case asc::Refusal::kNone:
      return kConverted;
    case asc::Refusal::kNoSylkHeader:
      return kNoSylkHeader;
    case asc::Refusal::kNoTableLine:
      return kNoTableLine;
    case asc::Refusal::kNoDataItem:
      return kNoDataItem;
    case asc::Refusal::kNoBotAfterData:
      return kNoBotAfterData;
  }
  return kNoSylkHeader;  // not reached: every refusal is named above
}

// The code page number that asks for the input's bytes as they stand.
constexpr int kAsItStands = -1;

// Where a conversion's answer goes: the table's length and the outcome.
struct Answer {
  std::uint32_t table_size;
  std::uint32_t outcome;
};

// Runs `convert` over the `size` bytes at `input`, or, recoded into
// `code_page` unless it is kAsItStands, `convert` for UTF-8 and
// `convert_one_byte_each` for a code page. Returns the table text in a new
// buffer, its runs joined, and its length in `answer`; or null, with the reason
// in `answer`, when the input is not convertible or the memory runs out.
char* convert_to_buffer(
    asc::Conversion (*convert)(std::string_view),
    asc::Conversion (*convert_one_byte_each)(std::string_view),
    const char* input, std::uint32_t size, int code_page, Answer* answer) {
  answer->table_size = 0;
  answer->outcome = kOutOfMemory;
  try {
    std::string_view bytes(input, size);
    // The recoded input lives as long as the table, which may point into it.
    recode::Storage recoded;
    const asc::Conversion conversion =
        code_page == kAsItStands
            ? convert(bytes)
            : recode::convert(convert, convert_one_byte_each, bytes,
                              static_cast<recode::Charset>(code_page),
                              &recoded);
    if (!conversion.converted()) {
      answer->outcome = outcome_of(conversion.refusal);
      return nullptr;
    }
    const asc::Text& text = conversion.text;
    const std::vector<std::string_view> runs = text.runs();
    char* buffer = static_cast<char*>(std::malloc(text.size()));
    if (buffer == nullptr) return nullptr;
    char* end = buffer;
    for (std::string_view run : runs) {
      std::memcpy(end, run.data(), run.size());
      end += run.size();
    }
    answer->table_size = static_cast<std::uint32_t>(text.size());
    answer->outcome = kConverted;
    return buffer;
  } catch (const std::bad_alloc&) {
    return nullptr;  // the outcome stays kOutOfMemory
  }
}

}  // namespace

extern "C" {

// The number that stands for the character set `name` names, as the
// programs' --code-page takes it, or -1 when it names none.
int asc_code_page(const char* name) {
  recode::Charset charset;
  if (!recode::find_charset(name, &charset)) return -1;
  return static_cast<int>(charset);
}

// The character `byte` stands for in a table in `code_page` (from
// asc_code_page()), or 0 where it stands for none the page knows.
std::uint32_t asc_code_page_character(int code_page, int byte) {
  return recode::character_of(static_cast<recode::Charset>(code_page),
                              static_cast<unsigned char>(byte));
}

// The table text of the SYLK text at `input`, in the character set
// `code_page` (from asc_code_page(), or -1 for the bytes as they stand), or
// null when there is none.
char* asc_convert_sylk(const char* input, std::uint32_t size, int code_page,
                       Answer* answer) {
  return convert_to_buffer(sylk_conversion, sylk_conversion_one_byte_each,
                           input, size, code_page, answer);
}

// The table text of the DIF text at `input`, the same way.
char* asc_convert_dif(const char* input, std::uint32_t size, int code_page,
                      Answer* answer) {
  return convert_to_buffer(dif_conversion, dif_conversion, input, size,
                           code_page, answer);
}

}  // extern "C"
