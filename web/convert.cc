// The converters for JavaScript: C functions over the module's memory. Each
// takes the whole input and hands back the table text in a buffer of its
// own, which the caller frees with free(), and the outcome of the
// conversion.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "asc/asc.h"
#include "asc/bytes.h"
#include "asc/words.h"
#include "dif/dif.h"
#include "recode/recode.h"
#include "sylk/sylk.h"

namespace {

// The outcome of a conversion as JavaScript reads it: converted, one of
// the converters' reasons for refusing the input (1 and on, in the order
// of asc::kRefusals), or too little memory.
constexpr std::uint32_t kConverted = 0;
constexpr std::uint32_t kOutOfMemory = 255;

std::uint32_t outcome_of(asc::Refusal refusal) {
  std::uint32_t outcome = 1;
  for (const asc::RefusalWords& entry : asc::kRefusals) {
    if (entry.refusal == refusal) return outcome;
    ++outcome;
  }
  return kConverted;
}

// The code page number that asks for the input's bytes as they stand, and
// the one that stands for no page.
constexpr int kAsItStands = -1;
constexpr int kNoPage = -1;

// Where a conversion's answer goes: the table's length, the outcome, the
// number of the table's lines, and the characters lost to the code page
// with a page that holds them all (or kNoPage).
struct Answer {
  std::uint32_t table_size;
  std::uint32_t outcome;
  std::uint32_t lines;
  std::uint32_t lost;
  std::int32_t holder;
};

// A copy of `text` in a buffer of its own, which the caller frees with
// free(); null when there is no memory for it.
char* c_string(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Runs `convert` over the `size` bytes at `input`, as they stand or, unless
// `code_page` is kAsItStands, recoded into it. Returns the table text in a
// new buffer, its runs joined, and its length, lines and losses in
// `answer`; or null, with the reason in `answer`, when the input is not
// convertible or the memory runs out.
char* convert_to_buffer(asc::Converter convert, const char* input,
                        std::uint32_t size, int code_page, Answer* answer) {
  *answer = {0, kOutOfMemory, 0, 0, kNoPage};
  char* buffer = nullptr;
  try {
    std::string_view bytes(input, size);
    recode::TableMarks marks;
    {
      // The recoded input lives as long as the table, which may point into
      // it.
      recode::Storage recoded;
      const asc::Conversion conversion =
          code_page == kAsItStands
              ? convert(bytes, asc::TextForm::kAsItStands)
              : recode::convert(convert, bytes,
                                static_cast<recode::Charset>(code_page),
                                &recoded);
      if (!conversion.converted()) {
        answer->outcome = outcome_of(conversion.refusal);
        return nullptr;
      }
      const asc::Text& text = conversion.text;
      const std::vector<std::string_view> runs = text.runs();
      buffer = static_cast<char*>(std::malloc(text.size()));
      if (buffer == nullptr) return nullptr;
      char* end = buffer;
      for (std::string_view run : runs) {
        std::memcpy(end, run.data(), run.size());
        end += run.size();
      }
      answer->table_size = static_cast<std::uint32_t>(text.size());
      answer->lines = static_cast<std::uint32_t>(asc::count_lines(text));
      if (code_page != kAsItStands) marks = recode::table_marks(text);
    }
    // The first table and its recoded input are given back before the
    // losses are counted, which recodes the input again.
    if (code_page != kAsItStands) {
      const recode::Losses losses = recode::lost_characters(
          convert, bytes, static_cast<recode::Charset>(code_page), marks);
      answer->lost = static_cast<std::uint32_t>(losses.count);
      if (losses.holder) answer->holder = static_cast<int>(*losses.holder);
    }
    answer->outcome = kConverted;
    return buffer;
  } catch (const std::bad_alloc&) {
    std::free(buffer);
    return nullptr;  // the outcome stays kOutOfMemory
  }
}

}  // namespace

extern "C" {

// Where the first `count` bytes of the `size` bytes at `text` end when they
// keep no part of a UTF-8 character, as the SYLK reader cuts a value;
// `count` is at most `size`.
std::uint32_t asc_whole_character_cut(const char* text, std::uint32_t size,
                                      std::uint32_t count) {
  return static_cast<std::uint32_t>(
      asc::whole_character_cut(std::string_view(text, size), count));
}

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
  return convert_to_buffer(sylk_conversion, input, size, code_page, answer);
}

// The table text of the DIF text at `input`, the same way.
char* asc_convert_dif(const char* input, std::uint32_t size, int code_page,
                      Answer* answer) {
  return convert_to_buffer(dif_conversion, input, size, code_page, answer);
}

// The code of the refusal `outcome` (from an Answer, 1 and on), as
// "no-data-item"; null for an outcome that is no refusal.
const char* asc_refusal_code(std::uint32_t outcome) {
  constexpr std::uint32_t kCount =
      sizeof(asc::kRefusals) / sizeof(asc::kRefusals[0]);
  if (outcome < 1 || outcome > kCount) return nullptr;
  return asc::kRefusals[outcome - 1].code;
}

// The refusal `outcome` of an input of `size` bytes as a sentence, "It has
// no DATA item.", in a buffer the caller frees with free(); null for an
// outcome that is no refusal, or without memory.
char* asc_refusal_sentence(std::uint32_t outcome, std::uint32_t size) {
  if (asc_refusal_code(outcome) == nullptr) return nullptr;
  return c_string(
      asc::refusal_sentence(asc::kRefusals[outcome - 1].refusal, size));
}

// What a table of `lines` lines holds, "a title line, a label line and 3
// data lines", in a buffer the caller frees with free().
char* asc_describe_lines(std::uint32_t lines) {
  return c_string(asc::describe_lines(lines));
}

// `lost` characters of a table in `code_page` that became '?', with the
// page `holder` that holds them all (or -1), in words, "2 characters not in
// code page 850 became ? (858 has them)", in a buffer the caller frees.
char* asc_describe_losses(std::uint32_t lost, int code_page, int holder) {
  recode::Losses losses;
  losses.count = lost;
  if (holder != kNoPage) losses.holder = static_cast<recode::Charset>(holder);
  return c_string(
      recode::describe_losses(losses, static_cast<recode::Charset>(code_page)));
}

// The name of the code page `code_page` as the programs print it, "850".
const char* asc_code_page_name(int code_page) {
  return recode::name_of(static_cast<recode::Charset>(code_page));
}

// The names of the character sets a table can be written in, as the
// programs' --code-page lists them: "437, 850, ..., utf-8".
const char* asc_known_names() { return recode::known_names(); }

}  // extern "C"
