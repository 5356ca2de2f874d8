// The outcome of a conversion in words: why an input is refused, and what a
// table holds. The programs' --verbose lines and the page's module say the
// same, from these routines.
#ifndef ASC_WORDS_H_
#define ASC_WORDS_H_

#include <string>

#include "asc/asc.h"

namespace asc {

// A reason to refuse an input: its code, as the page's module names it
// ("no-data-item"), and its words, as a clause ("it has no DATA item").
struct RefusalWords {
  Refusal refusal;
  const char* code;
  const char* words;
};

// Every refusal, in the order of the Refusal values from kNoSylkHeader on.
extern const RefusalWords kRefusals[4];

// The entry of `refusal` (not kNone) in kRefusals.
const RefusalWords& words_of(Refusal refusal);

// The words of `refusal` for an input of `input_size` bytes: those of
// kRefusals, or "it is empty" for an empty input.
const char* refusal_words(Refusal refusal, std::size_t input_size);

// The same as a sentence: "It has no DATA item."
std::string refusal_sentence(Refusal refusal, std::size_t input_size);

// The number of lines of a table, each ended by CR LF, before its end byte.
std::size_t count_lines(const Text& table);

// What a table of `lines` lines holds: "the end byte alone", "a title
// line", "a title line and a label line", "a title line, a label line and
// 3 data lines".
std::string describe_lines(std::size_t lines);

}  // namespace asc

#endif  // ASC_WORDS_H_
