#include "recode/recode.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "asc/bytes.h"
#include "recode/tables.h"

namespace recode {
namespace {

// What a character the table's set lacks becomes.
constexpr char kMissing = '?';
// Characters past this one are in no code page.
constexpr char32_t kLastPageCharacter = 0xFFFF;

struct Page {
  Charset charset;
  std::string_view number;  // "850"
  bool windows;             // also named "windows-1252", else "ibm850"
};

// In the order of the tables.
const Page kPageList[kPages] = {
    {Charset::k437, "437", false},  {Charset::k850, "850", false},
    {Charset::k852, "852", false},  {Charset::k858, "858", false},
    {Charset::k865, "865", false},  {Charset::k866, "866", false},
    {Charset::k1250, "1250", true}, {Charset::k1252, "1252", true},
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// True when `text` begins with `prefix` (lower case) in any letter case;
// the prefix is then taken off.
bool take_prefix(std::string_view* text, std::string_view prefix) {
  if (text->size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower((*text)[i]) != prefix[i]) return false;
  }
  text->remove_prefix(prefix.size());
  return true;
}

bool is_name(std::string_view text, std::string_view name) {
  return text.size() == name.size() && take_prefix(&text, name);
}

char32_t read_cp1252(char c) {
  unsigned char b = static_cast<unsigned char>(c);
  return b < 0x80 ? b : kReadCp1252[b - 0x80];
}

// The recoded text as it is put, byte by byte and run by run: straight into
// memory of the storage, or, for a text that goes to the spill file, through
// a buffer of its own written out whenever it is full.
class Output {
 public:
  // Room for a text of at most `most` bytes.
  Output(Storage* storage, std::size_t most)
      : spill_(storage->spill_for(most)) {
    if (spill_ != nullptr) {
      buffer_.reset(new char[kBuffer]);
      begin_ = at_ = buffer_.get();
      end_ = begin_ + kBuffer;
    } else {
      begin_ = at_ = storage->allocate(most);
      end_ = begin_ + most;  // never reached: `most` is a bound
    }
  }

  void put(char c) {
    if (at_ == end_) write_out();
    *at_++ = c;
  }

  void put(const char* bytes, std::size_t n) {
    while (n > 0) {
      if (at_ == end_) write_out();
      std::size_t part = std::min(n, static_cast<std::size_t>(end_ - at_));
      std::memcpy(at_, bytes, part);
      at_ += part;
      bytes += part;
      n -= part;
    }
  }

  // Goes back to `position`, to put the text again from there; what was put
  // after it is put over.
  void rewind(std::size_t position) {
    if (position >= written_) {
      at_ = begin_ + (position - written_);
    } else {
      written_ = position;
      at_ = begin_;
    }
  }

  // The whole text put. Throws std::bad_alloc when the spill file did not
  // take it.
  std::string_view finish() {
    if (spill_ == nullptr) return std::string_view(begin_, at_ - begin_);
    write_out();
    const char* bytes = failed_ ? nullptr : spill_->view(written_);
    if (bytes == nullptr) throw std::bad_alloc();
    return std::string_view(bytes, written_);
  }

 private:
  static constexpr std::size_t kBuffer = std::size_t{1} << 20;

  void write_out() {
    std::size_t n = static_cast<std::size_t>(at_ - begin_);
    if (n > 0 && !failed_) failed_ = !spill_->write(written_, begin_, n);
    written_ += n;
    at_ = begin_;
  }

  Storage::Spill* spill_;
  std::unique_ptr<char[]> buffer_;
  char* begin_;
  char* at_;
  char* end_;
  std::size_t written_ = 0;  // bytes written out before `begin_`
  bool failed_ = false;
};

// The byte of every character up to U+FFFF in `page`, kMissing for those it
// lacks.
std::string page_bytes(std::size_t page) {
  std::string bytes(kLastPageCharacter + 1, kMissing);
  for (char32_t c = 0; c < 0x80; ++c) bytes[c] = static_cast<char>(c);
  for (std::size_t i = 0; i < kPageSizes[page]; ++i) {
    const PageByte& entry = kPageBytes[page][i];
    bytes[entry.character] = static_cast<char>(entry.byte);
  }
  return bytes;
}

// What a character the table's page lacks becomes in a pass that counts
// them: a byte that no rule of either converter tells from '?', so that the
// table comes out the same but for these bytes.
constexpr char kMarker = '~';

// Which characters a counting pass marks: those the table's page lacks and,
// unless `other_page` is negative, the page `other_page` lacks too.
struct Marking {
  int other_page = -1;
};

// `text` into a code page, from `first`, its first byte that is not ASCII.
// With a `marking`, the lost characters it names become kMarker.
std::string_view to_page(std::string_view text, std::size_t first,
                         std::size_t page, Storage* storage,
                         const Marking* marking = nullptr) {
  std::string bytes = page_bytes(page);
  std::string other;
  if (marking != nullptr && marking->other_page >= 0) {
    other = page_bytes(static_cast<std::size_t>(marking->other_page));
  }
  auto byte_of = [&bytes, &other, marking](char32_t c) {
    char byte = c <= kLastPageCharacter ? bytes[c] : kMissing;
    if (marking == nullptr || byte != kMissing || c == kMissing) return byte;
    bool in_other =
        !other.empty() && c <= kLastPageCharacter && other[c] != kMissing;
    return in_other ? kMissing : kMarker;
  };
  const char* in = text.data();
  std::size_t n = text.size();
  // No character is shorter than its byte in a code page.
  Output out(storage, n);
  out.put(in, first);
  std::size_t r = first;
  while (r < n) {
    // A run of ASCII, then the characters up to the next ASCII byte.
    std::size_t next = asc::next_non_ascii(text, r);
    out.put(in + r, next - r);
    r = next;
    while (r < n && static_cast<unsigned char>(in[r]) >= 0x80) {
      char32_t c;
      int length = asc::read_utf8(in + r, n - r, &c);
      if (length == 0) {
        // Not UTF-8 after all: the whole text is Windows-1252, and what is
        // before its first byte that is not ASCII reads the same in both.
        out.rewind(first);
        for (r = first; r < n; ++r) out.put(byte_of(read_cp1252(in[r])));
        return out.finish();
      }
      out.put(byte_of(c));
      r += length;
    }
  }
  return out.finish();
}

// The position of the first byte from `from` on that does not begin a
// UTF-8 character, or the size of `text`.
std::size_t first_not_utf8(std::string_view text, std::size_t from) {
  while (from < text.size()) {
    from = asc::next_non_ascii(text, from);
    char32_t c;
    while (from < text.size() &&
           static_cast<unsigned char>(text[from]) >= 0x80) {
      int length = asc::read_utf8(text.data() + from, text.size() - from, &c);
      if (length == 0) return from;
      from += length;
    }
  }
  return from;
}

}  // namespace

void Storage::Free::operator()(char* bytes) const { std::free(bytes); }

char* Storage::allocate(std::size_t size) {
  bytes_.reset();
  void* bytes = nullptr;
#ifdef MADV_HUGEPAGE
  // A large input is recoded into large pages where the kernel gives them
  // on request: taking its memory 4 KiB at a time costs more than the
  // recoding itself.
  constexpr std::size_t kLargePage = std::size_t{2} << 20;
  if (size >= kLargePage) {
    std::size_t rounded = (size + kLargePage - 1) / kLargePage * kLargePage;
    bytes = std::aligned_alloc(kLargePage, rounded);
    if (bytes != nullptr) madvise(bytes, rounded, MADV_HUGEPAGE);
  }
#endif
  if (bytes == nullptr) bytes = std::malloc(size == 0 ? 1 : size);
  if (bytes == nullptr) throw std::bad_alloc();
  bytes_.reset(static_cast<char*>(bytes));
  return bytes_.get();
}

Storage::Spill* Storage::spill_for(std::size_t size) {
  if (spill_ == nullptr || size < kSpillFrom || !spill_->open()) return nullptr;
  return spill_;
}

bool find_charset(std::string_view name, Charset* charset) {
  if (is_name(name, "utf-8") || is_name(name, "utf8")) {
    *charset = Charset::kUtf8;
    return true;
  }
  for (const Page& page : kPageList) {
    std::string_view number = name;
    if (!take_prefix(&number, "cp")) {
      take_prefix(&number, page.windows ? "windows-" : "ibm");
    }
    if (number == page.number) {
      *charset = page.charset;
      return true;
    }
  }
  return false;
}

char32_t character_of(Charset charset, unsigned char byte) {
  for (std::size_t page = 0; page < kPages; ++page) {
    if (kPageList[page].charset != charset) continue;
    if (byte < 0x80) return byte;
    for (std::size_t i = 0; i < kPageSizes[page]; ++i) {
      if (kPageBytes[page][i].byte == byte) {
        return kPageBytes[page][i].character;
      }
    }
  }
  return 0;
}

const char* known_names() {
  return "437, 850, 852, 858, 865, 866, 1250, 1252, utf-8";
}

namespace {

// The input as recode() gives it, the lost characters that `marking` names
// made kMarker when it is given.
std::string_view recode_marked(std::string_view input, Charset charset,
                               Storage* storage, const Marking* marking) {
  std::string_view text = input;
  text.remove_prefix(asc::byte_order_mark_length(text));
  // ASCII is the same text in every set.
  std::size_t first = asc::next_non_ascii(text, 0);
  if (first == text.size()) return text;
  for (std::size_t page = 0; page < kPages; ++page) {
    if (kPageList[page].charset == charset) {
      return to_page(text, first, page, storage, marking);
    }
  }
  // A table in UTF-8: UTF-8 stays as it is, Windows-1252 is recoded.
  if (first_not_utf8(text, first) == text.size()) return text;
  std::size_t size = first;
  for (std::size_t i = first; i < text.size(); ++i) {
    size += static_cast<std::size_t>(asc::utf8_length_of(read_cp1252(text[i])));
  }
  Output out(storage, size);
  out.put(text.data(), first);
  for (std::size_t i = first; i < text.size(); ++i) {
    char character[3];
    std::size_t length = static_cast<std::size_t>(
        asc::put_utf8(read_cp1252(text[i]), character) - character);
    out.put(character, length);
  }
  return out.finish();
}

int page_index(Charset charset) {
  for (std::size_t page = 0; page < kPages; ++page) {
    if (kPageList[page].charset == charset) return static_cast<int>(page);
  }
  return -1;
}

std::size_t count_byte(const asc::Text& table, char byte) {
  std::size_t count = 0;
  // A batch at a time: a long run whose bytes change is made a part at a
  // time.
  asc::Text::Batches batches(table);
  while (const std::vector<std::string_view>* runs = batches.next()) {
    for (std::string_view run : *runs) {
      for (char c : run) count += c == byte;
    }
  }
  return count;
}

}  // namespace

std::string_view recode(std::string_view input, Charset charset,
                        Storage* storage) {
  return recode_marked(input, charset, storage, nullptr);
}

const char* name_of(Charset charset) {
  int page = page_index(charset);
  return page < 0 ? "utf-8" : kPageList[page].number.data();
}

TableMarks table_marks(const asc::Text& table) {
  return {count_byte(table, kMissing), count_byte(table, kMarker)};
}

Losses lost_characters(asc::Converter convert, std::string_view input,
                       Charset charset, TableMarks marks,
                       Storage::Spill* spill) {
  Losses losses;
  int page = page_index(charset);
  // A table in UTF-8 holds every character; and where no '?' stands in the
  // table, none was lost.
  if (page < 0 || marks.question_marks == 0) return losses;
  // The same conversion again with the lost characters marked: the tables
  // differ only where one stands. The pass takes memory as the first did,
  // only once that has been given back.
  auto marked = [&](int other_page) {
    Storage storage(spill);
    Marking marking{other_page};
    asc::Conversion conversion = convert(
        recode_marked(input, charset, &storage, &marking), text_form(charset));
    return count_byte(conversion.text, kMarker) - marks.markers;
  };
  losses.count = marked(-1);
  if (losses.count == 0) return losses;
  // The pages of the same kind (DOS or Windows) are named first: the program
  // that reads the table is likelier to take one of them.
  for (bool same_kind : {true, false}) {
    for (std::size_t other = 0; other < kPages; ++other) {
      if (static_cast<int>(other) == page) continue;
      if ((kPageList[other].windows == kPageList[page].windows) != same_kind) {
        continue;
      }
      if (marked(static_cast<int>(other)) == 0) {
        losses.holder = kPageList[other].charset;
        return losses;
      }
    }
  }
  return losses;
}

std::string describe_losses(const Losses& losses, Charset charset) {
  bool one = losses.count == 1;
  std::string words = std::to_string(losses.count) +
                      (one ? " character" : " characters") +
                      " not in code page " + name_of(charset) + " became ?";
  if (losses.holder) {
    words += std::string(" (") + name_of(*losses.holder) +
             (one ? " has it)" : " has them)");
  }
  return words;
}

asc::Text whole_characters(asc::Text table, std::string_view source) {
  // A run whose bytes change as it is written changes only quotes and
  // commas, which are no part of a character: its characters are whole or
  // not as in the bytes it is made of, which are read here, so that it is
  // not made.
  std::vector<asc::Text::PutRun> put = table.put_runs();
  if (put.empty()) return table;
  std::vector<std::string_view> runs;
  runs.reserve(put.size());
  for (const asc::Text::PutRun& run : put) runs.push_back(run.bytes);
  // The end byte is written again by finish_text().
  runs.back().remove_suffix(1);
  // Puts part of run `r`, changed as it was when it was put.
  auto put_part = [&](asc::Writer& writer, std::size_t r,
                      std::string_view part) {
    if (put[r].mapped) {
      writer.put(part, put[r].mapping);
    } else {
      writer.put(part);
    }
  };
  asc::Writer writer(source);
  bool dropped = false;
  // Bytes at the start of the next run that end a character begun before.
  std::size_t carried = 0;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    std::string_view run = runs[r];
    std::size_t from = std::min(carried, run.size());
    carried -= from;
    std::size_t kept = 0;  // where the part not yet put begins
    while (from < run.size()) {
      std::size_t at = first_not_utf8(run, from);
      if (at == run.size()) break;
      // A character the run's end cuts may go on in the runs after it.
      char bytes[4];
      std::size_t n = 0;
      for (std::size_t q = r, o = at; q < runs.size() && n < 4; ++q, o = 0) {
        for (; o < runs[q].size() && n < 4; ++o) bytes[n++] = runs[q][o];
      }
      char32_t c;
      int length = asc::read_utf8(bytes, n, &c);
      if (length > 0) {
        carried = static_cast<std::size_t>(length) - (run.size() - at);
        break;
      }
      // A byte of a character left incomplete.
      put_part(writer, r, run.substr(kept, at - kept));
      kept = from = at + 1;
      dropped = true;
    }
    put_part(writer, r, run.substr(kept));
  }
  return dropped ? writer.finish_text() : table;
}

asc::TextForm text_form(Charset charset) {
  return charset == Charset::kUtf8 ? asc::TextForm::kAsItStands
                                   : asc::TextForm::kOneByteEach;
}

asc::Conversion convert(asc::Converter convert, std::string_view input,
                        Charset charset, Storage* storage) {
  std::string_view recoded = recode(input, charset, storage);
  const asc::TextForm form = text_form(charset);
  asc::Conversion conversion = convert(recoded, form);
  // A text in a code page holds no character of more than one byte.
  if (form == asc::TextForm::kOneByteEach) return conversion;
  if (conversion.converted()) {
    conversion.text = whole_characters(std::move(conversion.text), recoded);
  }
  return conversion;
}

}  // namespace recode
