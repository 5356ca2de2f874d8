// Tables in the character set of the program that reads them. The input is
// recoded before it is converted, so that a table in a code page holds one
// byte a character and every rule of the converters counts characters.
#ifndef RECODE_RECODE_H_
#define RECODE_RECODE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "asc/asc.h"

namespace recode {

// A character set a table can be written in: a DOS or Windows code page,
// one byte a character, or UTF-8.
enum class Charset { k437, k850, k852, k858, k865, k866, k1250, k1252, kUtf8 };

// The bytes of a recoded input, kept for as long as the text converted from
// them: in memory of the process, or, for a large text where a spill file
// is given, in that file.
class Storage {
 public:
  // A file that a large recoded input goes to instead of the process's own
  // memory: its bytes then take pages of the file, which the system may
  // write out and take back, whatever the input's size.
  class Spill {
   public:
    virtual ~Spill() = default;
    // Makes the file; false when it cannot be had (the text then stays in
    // memory).
    virtual bool open() = 0;
    // Writes `size` bytes at `offset`; false when they cannot be written.
    virtual bool write(std::uint64_t offset, const char* bytes,
                       std::size_t size) = 0;
    // The first `size` bytes written, read-only, for as long as the spill
    // lives; null when they cannot be had.
    virtual const char* view(std::size_t size) = 0;
  };

  // Texts of at least this many bytes go to the spill file: below it the
  // memory is small, and cheaper to have than a file.
  static constexpr std::size_t kSpillFrom = std::size_t{4} << 20;

  Storage() = default;
  explicit Storage(Spill* spill) : spill_(spill) {}

  // Room for `size` bytes in memory, their values unset; what was held
  // before goes. Throws std::bad_alloc when there is no room.
  char* allocate(std::size_t size);

  // The spill file for a text of `size` bytes, made now; null for a small
  // text, or when there is none.
  Spill* spill_for(std::size_t size);

 private:
  struct Free {
    void operator()(char* bytes) const;
  };
  std::unique_ptr<char, Free> bytes_;
  Spill* spill_ = nullptr;
};

// The character set `name` names: "850", "cp850" or "ibm850" (DOS pages),
// "1252", "cp1252" or "windows-1252" (Windows pages), "utf-8" or "utf8", in
// any letter case. False when it names none.
bool find_charset(std::string_view name, Charset* charset);

// The character a byte stands for in a table in `charset`, a code page; 0
// for a byte the page leaves unused, or for any byte of a UTF-8 table.
char32_t character_of(Charset charset, unsigned char byte);

// The names find_charset knows, for a message: "437, 850, ..., utf-8".
const char* known_names();

// The input as text in `charset`. An input that is valid UTF-8 throughout
// is read as UTF-8, any other as Windows-1252; a UTF-8 byte-order mark at
// its start is passed over. A character that `charset` lacks becomes '?'.
// Bytes 0x00 to 0x7F are the same in every set, so line ends and record
// marks stay where they are. Returns a view of `input` itself where no byte
// changes, else of bytes in `*storage`.
std::string_view recode(std::string_view input, Charset charset,
                        Storage* storage);

// A table in UTF-8 without the bytes of characters left incomplete: by
// a rule that passes over a byte (the first of a DIF string line that
// lacks its quote), or by a cut. `source` is the text it was converted
// from: its runs from there stay runs of it, and are not copied.
asc::Text whole_characters(asc::Text table, std::string_view source);

// The form of a text recoded into `charset`: one byte a character in a code
// page, UTF-8 as it stands.
asc::TextForm text_form(Charset charset);

// Converts `input` into a table in `charset`: recoded, converted by
// `convert` in the form text_form(charset) gives, and then without the bytes
// of characters left incomplete. The recoded input, which the table's runs
// may point into, is kept in `*storage` (in its spill file when it is
// large). Throws std::bad_alloc when the recoded input finds no room.
asc::Conversion convert(asc::Converter convert, std::string_view input,
                        Charset charset, Storage* storage);

// The name of `charset` as the programs print it: "850", "1252", "utf-8".
const char* name_of(Charset charset);

// What a table holds that tells lost characters: its bytes '?' and those
// of the byte a counting pass marks them with.
struct TableMarks {
  std::size_t question_marks = 0;
  std::size_t markers = 0;
};
TableMarks table_marks(const asc::Text& table);

// The characters of a table in a code page that the page lacks, and so
// became '?'; a '?' the input itself held is none of them.
struct Losses {
  std::size_t count = 0;
  // A known code page that holds all of them, where one does.
  std::optional<Charset> holder;
};

// The losses of the table that `convert` made of `input` recoded into
// `charset`, whose marks are `marks`: found by converting the input again,
// with the lost characters marked, once for the count and once for each
// page tried as a holder. None for a UTF-8 table or one without a '?'.
// Takes the memory of one recoding at a time, a large one in `spill` where
// it is given; the first table's may be given back before.
Losses lost_characters(asc::Converter convert, std::string_view input,
                       Charset charset, TableMarks marks,
                       Storage::Spill* spill = nullptr);

// The losses in words: "2 characters not in code page 850 became ? (858
// has them)".
std::string describe_losses(const Losses& losses, Charset charset);

}  // namespace recode

#endif  // RECODE_RECODE_H_
