#include "asc/words.h"

#include <string_view>

namespace asc {

const RefusalWords kRefusals[4] = {
    {Refusal::kNoSylkHeader, "no-sylk-header",
     "it does not begin with ID;P, the header of a SYLK file"},
    {Refusal::kNoTableLine, "no-table-line",
     "its first line is not TABLE, alone on its line, as a DIF "
     "file\u2019s is"},
    {Refusal::kNoDataItem, "no-data-item", "it has no DATA item"},
    {Refusal::kNoBotAfterData, "no-bot-after-data",
     "it has no BOT line after its DATA item"},
};

const RefusalWords& words_of(Refusal refusal) {
  for (const RefusalWords& entry : kRefusals) {
    if (entry.refusal == refusal) return entry;
  }
  return kRefusals[0];  // kNone has no words; it is never asked for
}

const char* refusal_words(Refusal refusal, std::size_t input_size) {
  // An empty input is refused by whichever rule comes first; what the user
  // needs to hear is that it holds nothing.
  if (input_size == 0) return "it is empty";
  return words_of(refusal).words;
}

std::string refusal_sentence(Refusal refusal, std::size_t input_size) {
  std::string sentence = refusal_words(refusal, input_size);
  if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z') {
    sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
  }
  return sentence + ".";
}

std::size_t count_lines(const Text& table) {
  // Every line ends with CR LF; the runs may split one anywhere.
  std::size_t lines = 0;
  bool after_cr = false;
  // A batch at a time: a long run whose bytes change is made a part at a
  // time.
  Text::Batches batches(table);
  while (const std::vector<std::string_view>* runs = batches.next()) {
    for (std::string_view run : *runs) {
      for (char c : run) {
        lines += after_cr && c == kLf;
        after_cr = c == kCr;
      }
    }
  }
  return lines;
}

std::string describe_lines(std::size_t lines) {
  switch (lines) {
    case 0:
      return "the end byte alone";
    case 1:
      return "a title line";
    case 2:
      return "a title line and a label line";
    default:
      break;
  }
  std::size_t data = lines - 2;
  return "a title line, a label line and " + std::to_string(data) +
         (data == 1 ? " data line" : " data lines");
}

}  // namespace asc
