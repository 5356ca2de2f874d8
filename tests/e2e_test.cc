// The built programs, run as a user would run them, each case in a fresh
// directory of its own. Every case also checks what it left behind: the
// directory holds exactly the files it was given plus the table it should
// have written (so no hidden temporary file survives), and every file it was
// given has its bytes and modification time as before.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "asc/asc.h"
#include "tests/asc_check.h"
#include "tests/run_program.h"
#include "tests/sales_sheet.h"

namespace {

namespace fs = std::filesystem;
using run_program::Options;
using run_program::Outcome;

// ---------------------------------------------------------------------------
// Inputs

const std::string kSylkTable =
    std::string(kSalesHeader) + kSalesBounds + kSalesBody;
const char* const kSylkTableOut = kSalesTable;

// A table of 51 by 51 from a tiny text: the bounds come from the B record.
const char kSylkWide[] =
    "ID;PWIDE\r\n"
    "B;Y51;X51\r\n"
    "C;Y51;X51;K1\r\n"
    "E\r\n";

const char kDifTable[] =
    "TABLE\r\n0,1\r\n\"Sales\"\r\n"
    "VECTORS\r\n0,3\r\n\"\"\r\n"
    "TUPLES\r\n0,3\r\n\"\"\r\n"
    "LABEL\r\n1,0\r\n\"X\"\r\n"
    "LABEL\r\n2,0\r\n\"A\"\r\n"
    "LABEL\r\n3,0\r\n\"B\"\r\n"
    "DATA\r\n0,0\r\n\"\"\r\n"
    "-1,0\r\nBOT\r\n1,0\r\n\"Jan\"\r\n0,10\r\nV\r\n0,20\r\nV\r\n"
    "-1,0\r\nBOT\r\n1,0\r\n\"Feb\"\r\n0,11\r\nV\r\n0,21\r\nV\r\n"
    "-1,0\r\nBOT\r\n1,0\r\n\"Mar\"\r\n0,12\r\nV\r\n0,22\r\nV\r\n"
    "-1,0\r\nEOD\r\n";

const char kDifTableOut[] =
    "\"Sales\",\r\n"
    "\"A\",\"B\"\r\n"
    "\"Jan\",10,20\r\n"
    "\"Feb\",11,21\r\n"
    "\"Mar\",12,22\r\n"
    "\x1a";

// 51 vectors, a label for the last one and forty tuples that end after their
// first value: every line is filled up with empty fields.
std::string dif_wide() {
  std::string text =
      "TABLE\r\n0,1\r\n\"W\"\r\n"
      "VECTORS\r\n0,51\r\n\"\"\r\n"
      "TUPLES\r\n0,40\r\n\"\"\r\n"
      "LABEL\r\n51,0\r\n\"Z\"\r\n"
      "DATA\r\n0,0\r\n\"\"\r\n";
  for (int t = 0; t < 40; ++t) text += "-1,0\r\nBOT\r\n0,1\r\nV\r\n";
  return text + "-1,0\r\nEOD\r\n";
}

// A SYLK sheet whose 51 by 51 cells all lie in the table, padded to at
// least `min_size` bytes, half before the cells and half after them, with
// records the table does not take: formats, options and cells beyond row
// or column 51.
std::string sylk_sheet(std::size_t min_size) {
  const std::string outside =
      "P;PGeneral\r\n"
      "F;P0;FG0G;X3\r\n"
      "C;Y60;X5;K9999\r\n"
      "O;L;D;V0\r\n"
      "C;Y7;X70;K\"far\"\r\n";
  std::string text = "ID;PWXL;N;E\r\n";
  text.reserve(min_size + 64 * 1024);
  while (text.size() < min_size / 2) text += outside;
  for (int r = 1; r <= asc::kMaxColumns; ++r) {
    for (int c = 1; c <= asc::kMaxColumns; ++c) {
      text += "C;Y" + std::to_string(r) + ";X" + std::to_string(c) + ";K";
      bool takes_text = c == 1 || (c == 2 && r == 1) || r == 2;
      text += takes_text
                  ? "\"t" + std::to_string(r) + "_" + std::to_string(c) + "\""
                  : std::to_string(r * 100 + c);
      text += "\r\n";
    }
  }
  while (text.size() < min_size) text += outside;
  return text + "E\r\n";
}

// A DIF sheet of 51 vectors with labels and 50 tuples, padded to at least
// `min_size` bytes with further tuples, which lie beyond the 50 the table
// holds; the TUPLES item counts them all.
std::string dif_sheet(std::size_t min_size) {
  std::string tuples;
  tuples.reserve(min_size + 64 * 1024);
  int count = 0;
  auto add_tuple = [&](bool in_table) {
    ++count;
    tuples += "-1,0\r\nBOT\r\n";
    tuples += "1,0\r\n\"r" + std::to_string(in_table ? count : 0) + "\"\r\n";
    for (int c = 2; c <= asc::kMaxColumns; ++c) {
      int value = in_table ? count * 100 + c : 9999;
      tuples += "0," + std::to_string(value) + "\r\nV\r\n";
    }
  };
  for (int t = 0; t < asc::kMaxDifDataLines; ++t) add_tuple(true);
  while (tuples.size() < min_size) add_tuple(false);
  std::string text = "TABLE\r\n0,1\r\n\"Big\"\r\n";
  text += "VECTORS\r\n0," + std::to_string(asc::kMaxColumns) + "\r\n\"\"\r\n";
  text += "TUPLES\r\n0," + std::to_string(count) + "\r\n\"\"\r\n";
  for (int v = 2; v <= asc::kMaxColumns; ++v) {
    text += "LABEL\r\n" + std::to_string(v) + ",0\r\n\"L" + std::to_string(v) +
            "\"\r\n";
  }
  text += "DATA\r\n0,0\r\n\"\"\r\n";
  return text + tuples + "-1,0\r\nEOD\r\n";
}

// One program under test and the inputs that show its rules.
struct Program {
  std::string name;       // "syk2asc"
  std::string path;       // the built program
  std::string extension;  // of its input, lower case
  int max_data_lines;
  std::string table;      // a small input
  std::string table_out;  // its exact output
  std::string foreign;    // not convertible: the other program's input
  std::string wide;       // a small input with an output of some KiB
  std::function<std::string(std::size_t)> sheet;  // 51 by 51, padded
  bool stops_at_end_record;  // looks at no byte after its end record
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

// The programs may be given at run time instead of the ones built with the
// test: ASC_E2E_SYK2ASC and ASC_E2E_DIF2ASC name them, and ASC_E2E_WINDOWS
// says that they are Windows programs run under wine (through a script that
// takes the same arguments).
std::string program_path(const char* variable, const char* built) {
  const char* given = std::getenv(variable);
  return given != nullptr && given[0] != '\0' ? given : built;
}

bool windows_programs() {
  const char* given = std::getenv("ASC_E2E_WINDOWS");
  return given != nullptr && given[0] != '\0';
}

// Skips a test of a rule that holds on POSIX hosts alone.
#define SKIP_FOR_WINDOWS_PROGRAMS(why)                                   \
  do {                                                                   \
    if (windows_programs()) GTEST_SKIP() << "not on Windows: " << (why); \
  } while (false)

std::vector<Program> programs() {
  std::vector<Program> list;
  list.push_back({"syk2asc", program_path("ASC_E2E_SYK2ASC", SYK2ASC_PATH),
                  "syk", asc::kMaxSylkDataLines, kSylkTable, kSylkTableOut,
                  kDifTable, kSylkWide, sylk_sheet, true});
  list.push_back({"dif2asc", program_path("ASC_E2E_DIF2ASC", DIF2ASC_PATH),
                  "dif", asc::kMaxDifDataLines, kDifTable, kDifTableOut,
                  kSylkTable, dif_wide(), dif_sheet, false});
  return list;
}

const char kEarlierTable[] = "Earlier,\r\nkept,as,it,was\r\n\x1a";

// ---------------------------------------------------------------------------
// A fresh directory for one case, and what it held when the case began.

// Files above this size are compared by size and time alone.
constexpr std::uint64_t kLargestHashed = 256u << 20;

class Scratch {
 public:
  Scratch() {
    std::string templ = (fs::temp_directory_path() / "asc-e2e.XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) ADD_FAILURE() << "no temp directory";
    dir_ = templ;
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  ~Scratch() {
    // Give the owner back every right the case took away, then clear up.
    std::error_code ec;
    chmod(dir_.c_str(), 0700);
    for (auto it = fs::recursive_directory_iterator(dir_, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      chmod(it->path().c_str(), it->is_directory(ec) ? 0700 : 0600);
    }
    fs::remove_all(dir_, ec);
  }

  std::string path() const { return dir_.string(); }
  fs::path at(const std::string& rel) const { return dir_ / rel; }

  // A file with these bytes; its mode is set by `seal`.
  void put(const std::string& rel, const std::string& bytes, int mode = -1) {
    make_parent(rel);
    std::ofstream(at(rel), std::ios::binary) << bytes;
    remember(rel, mode);
  }

  // A file of `size` bytes that begins with `head` and is zero after it,
  // kept sparse on disk.
  void put_sparse(const std::string& rel, const std::string& head,
                  std::uint64_t size) {
    put(rel, head);
    ASSERT_EQ(truncate(at(rel).c_str(), static_cast<off_t>(size)), 0);
    remember(rel, -1);
  }

  void put_dir(const std::string& rel, int mode = -1) {
    fs::create_directories(at(rel));
    remember(rel + "/", mode);
  }

  // A character device: the one that takes and gives nothing.
  void put_device(const std::string& rel) {
    make_parent(rel);
    ASSERT_EQ(mknod(at(rel).c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    remember(rel, -1);
  }

  // Another name for the file `target`.
  void put_hard_link(const std::string& rel, const std::string& target) {
    make_parent(rel);
    ASSERT_EQ(link(at(target).c_str(), at(rel).c_str()), 0);
    remember(rel, -1);
    remember(target, -1);
  }

  void put_fifo(const std::string& rel) {
    make_parent(rel);
    ASSERT_EQ(mkfifo(at(rel).c_str(), 0644), 0);
    remember(rel, -1);
  }

  // A symbolic link holding `target`, which need not exist.
  void put_link(const std::string& rel, const std::string& target) {
    make_parent(rel);
    ASSERT_EQ(symlink(target.c_str(), at(rel).c_str()), 0);
    remember(rel, -1);
  }

  // Sets the owner and group of an entry given.
  void own(const std::string& rel, uid_t user, gid_t group) {
    ASSERT_EQ(lchown(at(rel).c_str(), user, group), 0) << rel;
    remember(rel, -1);
  }

  // Sets the modes asked for, innermost first, once everything is in place.
  void seal() {
    std::vector<std::pair<std::string, int>> modes(modes_.begin(),
                                                   modes_.end());
    std::sort(modes.begin(), modes.end(), [](const auto& a, const auto& b) {
      return a.first.size() > b.first.size();
    });
    for (const auto& [rel, mode] : modes) {
      ASSERT_EQ(chmod(at(rel).c_str(), static_cast<mode_t>(mode)), 0) << rel;
    }
  }

  // Lets any user create and remove files at the top of the directory.
  void open_to_all() { ASSERT_EQ(chmod(dir_.c_str(), 0777), 0); }

  std::string read(const std::string& rel) const {
    std::string text;
    std::FILE* f = std::fopen(at(rel).c_str(), "rb");
    if (f == nullptr) return text;
    struct stat st;
    if (fstat(fileno(f), &st) == 0) {
      text.resize(static_cast<std::size_t>(st.st_size));
      text.resize(std::fread(text.data(), 1, text.size(), f));
    }
    std::fclose(f);
    return text;
  }

  // Every entry under the directory, files by name and directories with a
  // trailing "/".
  std::set<std::string> listing() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      std::string rel = entry.path().lexically_relative(dir_).string();
      std::error_code ec;  // a link that goes round is no directory
      names.insert(entry.is_directory(ec) ? rel + "/" : rel);
    }
    return names;
  }

  // The directory holds what it was given plus `written`, nothing more (no
  // temporary file left), and everything it was given but `written` is as
  // it was: same bytes, same modification time.
  void expect_kept(const std::set<std::string>& written) const {
    std::set<std::string> expected = written;
    for (const auto& [rel, snap] : snaps_) expected.insert(rel);
    EXPECT_EQ(listing(), expected);
    for (const auto& [rel, snap] : snaps_) {
      if (written.count(rel) != 0 || snap.is_dir) continue;
      SCOPED_TRACE(rel);
      Snapshot now = take(rel);
      EXPECT_EQ(now.size, snap.size);
      EXPECT_EQ(now.mtime_s, snap.mtime_s);
      EXPECT_EQ(now.mtime_ns, snap.mtime_ns);
      if (snap.readable && now.readable) {
        EXPECT_EQ(now.hash, snap.hash);
      }
    }
  }

 private:
  struct Snapshot {
    bool is_dir = false;
    std::uint64_t size = 0;
    long long mtime_s = 0, mtime_ns = 0;
    // False for a FIFO, an unreadable file and one too large to hash.
    bool readable = false;
    std::size_t hash = 0;  // of the whole content
  };

  // Creates the directories above `rel` and counts them as given.
  void make_parent(const std::string& rel) {
    fs::create_directories(at(rel).parent_path());
    for (fs::path up = fs::path(rel).parent_path(); !up.empty();
         up = up.parent_path()) {
      snaps_.emplace(up.string() + "/", take(up.string()));
    }
  }

  void remember(const std::string& rel, int mode) {
    snaps_[rel] = take(rel);
    if (mode >= 0) modes_[rel] = mode;
  }

  Snapshot take(const std::string& rel) const {
    Snapshot s;
    struct stat st;
    if (lstat(at(rel).c_str(), &st) != 0) return s;
    s.is_dir = S_ISDIR(st.st_mode);
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.mtime_s = st.st_mtim.tv_sec;
    s.mtime_ns = st.st_mtim.tv_nsec;
    if (S_ISREG(st.st_mode) && access(at(rel).c_str(), R_OK) == 0 &&
        s.size <= kLargestHashed) {
      s.readable = true;
      s.hash = std::hash<std::string>()(read(rel));
    }
    return s;
  }

  fs::path dir_;
  std::map<std::string, Snapshot> snaps_;
  std::map<std::string, int> modes_;
};

// "%x" stands for the program's input extension, "%X" for it in upper case.
std::string expand(std::string text, const std::string& extension) {
  std::string upper = extension;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  for (std::size_t at; (at = text.find("%x")) != std::string::npos;) {
    text.replace(at, 2, extension);
  }
  for (std::size_t at; (at = text.find("%X")) != std::string::npos;) {
    text.replace(at, 2, upper);
  }
  return text;
}

// The arguments of a case, each expanded as `expand` does.
std::vector<std::string> expand_all(const std::vector<std::string>& args,
                                    const std::string& extension) {
  std::vector<std::string> expanded;
  for (const std::string& a : args) expanded.push_back(expand(a, extension));
  return expanded;
}

std::string how(const Outcome& o) {
  std::string text = "status " + std::to_string(o.status);
  if (o.status >= 2000) text += " (the child could not be set up)";
  if (o.status >= 1000 && o.status < 2000) text += " (killed by a signal)";
  return text + "; stdout \"" + o.out + "\"; stderr \"" + o.err + "\"";
}

// ---------------------------------------------------------------------------
// Cases that differ only in the files given, the arguments and the outcome.

enum class Kind {
  kTable,      // the program's small input
  kForeign,    // an input it cannot convert
  kEmpty,      // an empty file
  kEarlier,    // an earlier table
  kDirectory,  // a directory (path ends in "/")
  kFifo,       // a named pipe
  kLink,       // a symbolic link to `link_to`
  kDevice,     // a character device (root alone makes one)
  kHardLink,   // another name for the file `link_to`
};

struct Entry {
  const char* path;
  Kind kind = Kind::kTable;
  int mode = -1;             // -1: as created
  const char* link_to = "";  // for kLink
};

// What the Windows programs do where they differ: the file system there
// matches letter case itself, the directory part included.
struct OnWindows {
  int status;
  const char* output = nullptr;
};

struct Case {
  const char* name;
  std::vector<Entry> entries;
  std::vector<std::string> args;
  int status;
  const char* output = nullptr;  // the table written on status 0
  std::optional<OnWindows> on_windows = std::nullopt;
};

// Makes the files of `entries` in `s`, the inputs of program `p`.
void put_entries(Scratch& s, const Program& p,
                 const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    std::string rel = expand(e.path, p.extension);
    switch (e.kind) {
      case Kind::kTable:
        s.put(rel, p.table, e.mode);
        break;
      case Kind::kForeign:
        s.put(rel, p.foreign, e.mode);
        break;
      case Kind::kEmpty:
        s.put(rel, "", e.mode);
        break;
      case Kind::kEarlier:
        s.put(rel, kEarlierTable, e.mode);
        break;
      case Kind::kDirectory:
        s.put_dir(rel.substr(0, rel.size() - 1), e.mode);
        break;
      case Kind::kFifo:
        s.put_fifo(rel);
        break;
      case Kind::kLink:
        s.put_link(rel, expand(e.link_to, p.extension));
        break;
      case Kind::kDevice:
        s.put_device(rel);
        break;
      case Kind::kHardLink:
        s.put_hard_link(rel, expand(e.link_to, p.extension));
        break;
    }
  }
}

// Runs one case; `faults` are settings of the fault library, which is
// preloaded when there are any.
void run_case(const Program& p, const Case& c, bool unprivileged = false,
              const std::vector<std::string>& faults = {}) {
  SCOPED_TRACE(c.name);
  Scratch s;
  put_entries(s, p, c.entries);
  s.seal();
  if (unprivileged) s.open_to_all();
  std::vector<std::string> args = expand_all(c.args, p.extension);
  Options options;
  options.unprivileged = unprivileged;
  if (!faults.empty()) {
#ifdef FAULTS_PATH
    options.preload = FAULTS_PATH;
    options.environment = faults;
#else
    GTEST_SKIP() << "no fault library on this host";
#endif
  }
  Outcome o = run_program::run(p.path, args, s.path(), options);
  int status = c.status;
  const char* output = c.output;
  if (windows_programs() && c.on_windows) {
    status = c.on_windows->status;
    output = c.on_windows->output;
  }
  EXPECT_EQ(o.status, status) << how(o);
  EXPECT_EQ(o.out, "") << "a conversion prints nothing";
  EXPECT_EQ(o.err, "") << "a conversion prints nothing";
  std::set<std::string> written;
  if (output != nullptr) {
    std::string out = expand(output, p.extension);
    written.insert(out);
    EXPECT_EQ(s.read(out), p.table_out) << out;
  }
  s.expect_kept(written);
}

class ProgramRun : public testing::TestWithParam<Program> {};

TEST_P(ProgramRun, NamesLookupAndExitStatuses) {
  // Tables whose names are near the longest a name may be (255 bytes): the
  // hidden file written beside them must not pass that.
  const std::string base_245(245, 'b'), base_251(251, 'c');
  const std::string input_245 = base_245 + ".%x", table_245 = base_245 + ".ASC";
  const std::string input_251 = base_251 + ".%x", table_251 = base_251 + ".ASC";
  const std::vector<Case> cases = {
      {"base name alone", {{"REPORT.%x"}}, {"REPORT"}, 0, "REPORT.ASC"},
      {"lower-case base kept", {{"q1.%x"}}, {"q1"}, 0, "q1.ASC"},
      {"base longer than eight characters",
       {{"quarterly-report-2024.%x"}},
       {"quarterly-report-2024"},
       0,
       "quarterly-report-2024.ASC"},
      {"base of 245 characters",
       {{input_245.c_str()}, {table_245.c_str(), Kind::kEarlier}},
       {base_245},
       0,
       table_245.c_str()},
      {"table name of 255 characters",
       {{input_251.c_str()}},
       {base_251},
       0,
       table_251.c_str()},
      {"base with a blank",
       {{"my report.%x"}},
       {"my report"},
       0,
       "my report.ASC"},
      {"base with a directory",
       {{"data/q1.%x"}},
       {"data/q1"},
       0,
       "data/q1.ASC"},
      {"base with a dotted directory",
       {{"a/b.c/q1.%x"}},
       {"./a/b.c/q1"},
       0,
       "a/b.c/q1.ASC"},
      {"an earlier table is replaced",
       {{"REPORT.%x"}, {"REPORT.ASC", Kind::kEarlier}},
       {"REPORT"},
       0,
       "REPORT.ASC"},
      {"extension in upper case", {{"REPORT.%X"}}, {"REPORT"}, 0, "REPORT.ASC"},
      {"name in another case, output as typed",
       {{"Report.%X"}},
       {"REPORT"},
       0,
       "REPORT.ASC"},
      {"lower-case base finds an upper-case name",
       {{"REPORT.%X"}},
       {"report"},
       0,
       "report.ASC"},
      {"name in another case within a directory",
       {{"data/Q1.%X"}},
       {"data/q1"},
       0,
       "data/q1.ASC"},
      {"the exact name wins over other cases",
       {{"REPORT.%x"},
        {"report.%x", Kind::kForeign},
        {"REPORT.%X", Kind::kForeign}},
       {"REPORT"},
       0,
       "REPORT.ASC"},
      {"several names in other cases",
       {{"Report.%x"}, {"report.%X"}},
       {"REPORT"},
       1,
       nullptr,
       OnWindows{0, "REPORT.ASC"}},
      {"the directory part is not matched in another case",
       {{"Data/q1.%x"}},
       {"data/q1"},
       1,
       nullptr,
       OnWindows{0, "Data/q1.ASC"}},
      {"no such file", {{"OTHER.%x"}}, {"REPORT"}, 1},
      {"a longer extension is another name", {{"REPORT.%xx"}}, {"REPORT"}, 1},
      {"tab-completed name", {{"REPORT.%x"}}, {"REPORT.%x"}, 0, "REPORT.ASC"},
      {"tab-completed name in upper case",
       {{"REPORT.%X"}},
       {"REPORT.%X"},
       0,
       "REPORT.ASC"},
      {"tab-completed name typed in another case",
       {{"REPORT.%x"}},
       {"REPORT.%X"},
       0,
       "REPORT.ASC"},
      {"tab-completed name, base and extension in other cases",
       {{"Report.%X"}},
       {"report.%x"},
       0,
       "report.ASC"},
      {"tab-completed name in another case within a directory",
       {{"data/Q1.%x"}},
       {"data/q1.%X"},
       0,
       "data/q1.ASC"},
      {"tab-completed name matching several in other cases",
       {{"Report.%x"}, {"REPORT.%X"}},
       {"report.%X"},
       1,
       nullptr,
       OnWindows{0, "report.ASC"}},
      {"tab-completed name matching none", {{"OTHER.%x"}}, {"REPORT.%X"}, 1},
      {"tab-completed name with a directory",
       {{"data/q1.%x"}},
       {"data/q1.%x"},
       0,
       "data/q1.ASC"},
      {"a file named after the whole argument comes first",
       {{"R.%x.%x"}, {"R.%x", Kind::kForeign}},
       {"R.%x"},
       0,
       "R.%x.ASC"},
      {"the extension alone names no input", {{".%x"}}, {".%x"}, 1},
      {"an extension without its dot names no input",
       {{"REPORTx%x"}},
       {"REPORTx%x"},
       1},
      {"no argument", {{"REPORT.%x"}, {".%x"}}, {}, 1},
      {"empty argument", {{".%x"}}, {""}, 1},
      {"a base that begins with a dash after --",
       {{"-x.%x"}},
       {"--", "-x"},
       0,
       "-x.ASC"},
      {"--help after -- is a base",
       {{"--help.%x"}},
       {"--", "--help"},
       0,
       "--help.ASC"},
      {"a directory named like the input",
       {{"X.%x/", Kind::kDirectory}},
       {"X"},
       1},
      {"a directory found in another case",
       {{"X.%X/", Kind::kDirectory}},
       {"X"},
       1},
      {"a named pipe as input", {{"P.%x", Kind::kFifo}}, {"P"}, 1},
      {"not convertible", {{"REPORT.%x", Kind::kForeign}}, {"REPORT"}, 2},
      {"not convertible, earlier table kept",
       {{"REPORT.%x", Kind::kForeign}, {"REPORT.ASC", Kind::kEarlier}},
       {"REPORT"},
       2},
      {"empty input", {{"REPORT.%x", Kind::kEmpty}}, {"REPORT"}, 2},
      {"output name is a directory",
       {{"REPORT.%x"},
        {"REPORT.ASC/", Kind::kDirectory},
        {"REPORT.ASC/inside", Kind::kEarlier}},
       {"REPORT"},
       3},
  };
  for (const Case& c : cases) run_case(GetParam(), c);
}

// The small input of `p`, or its table, with `title` for its first text,
// which stands in its title line.
std::string with_title(const Program& p, std::string text,
                       const std::string& title) {
  const std::string first_text = p.name == "syk2asc" ? "Title" : "Sales";
  text.replace(text.find(first_text), first_text.size(), title);
  return text;
}

// `--code-page` before the base name: the table in that character set, or,
// for a name that is none, one line on standard error and nothing written.
TEST_P(ProgramRun, CodePageOption) {
  const Program& p = GetParam();
  const std::string input = with_title(p, p.table, "M\u00fcller \u20ac");
  const std::string as_is = with_title(p, p.table_out, "M\u00fcller \u20ac");
  const std::string in_850 = with_title(p, p.table_out, "M\x81ller ?");
  const std::string in_1252 = with_title(p, p.table_out, "M\xfcller \x80");
  struct CodePageCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string table;    // written on status 0
    const char* message;  // a part of the message on standard error
  };
  const std::vector<CodePageCase> cases = {
      {"without the option the bytes stay", {"REPORT"}, 0, as_is, nullptr},
      {"--code-page=NAME", {"--code-page=850", "REPORT"}, 0, in_850, nullptr},
      {"--code-page NAME",
       {"--code-page", "cp1252", "REPORT"},
       0,
       in_1252,
       nullptr},
      {"with a name completed by the shell",
       {"--code-page=IBM850", "REPORT.%X"},
       0,
       in_850,
       nullptr},
      {"the last option counts",
       {"--code-page=437", "--code-page=1252", "REPORT"},
       0,
       in_1252,
       nullptr},
      {"a UTF-8 table", {"--code-page=UTF-8", "REPORT"}, 0, as_is, nullptr},
      {"an unknown name",
       {"--code-page=klingon", "REPORT"},
       1,
       "",
       "'klingon'; known: 437, 850, 852, 858, 865, 866, 1250, 1252, utf-8"},
      {"a known name with more after it",
       {"--code-page=utf-8x", "REPORT"},
       1,
       "",
       "'utf-8x'; known: 437, 850, 852, 858, 865, 866, 1250, 1252, utf-8"},
      {"a name missing at the end", {"--code-page"}, 1, "", "needs a name"},
      {"an empty name", {"--code-page=", "REPORT"}, 1, "", "needs a name"},
      {"a name but no base name", {"--code-page=850"}, 1, "", nullptr},
      {"a base name that begins like the option is no option",
       {"--code-pages"},
       1,
       "",
       "unknown option '--code-pages'"},
      {"so after --", {"--", "--code-pages"}, 0, as_is, nullptr},
  };
  for (const CodePageCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    s.put("REPORT." + expand("%X", p.extension), input);
    s.put("--code-pages." + p.extension, input);
    s.seal();
    std::vector<std::string> args = expand_all(c.args, p.extension);
    Outcome o = run_program::run(p.path, args, s.path());
    EXPECT_EQ(o.status, c.status) << how(o);
    EXPECT_EQ(o.out, "");
    std::set<std::string> written;
    if (c.status == 0) {
      std::string output =
          c.args.back() == "--code-pages" ? "--code-pages.ASC" : "REPORT.ASC";
      written.insert(output);
      EXPECT_EQ(s.read(output), c.table);
    }
    if (c.message == nullptr) {
      EXPECT_EQ(o.err, "");
    } else {
      // One line, naming the program and what was wrong.
      EXPECT_EQ(o.err.rfind(p.name + ": ", 0), 0u) << o.err;
      EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
      EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
    }
    s.expect_kept(written);
  }
  // A long text of accented letters: SYLK keeps 21 of them, DIF all, its
  // long runs written from the recoded input.
  SCOPED_TRACE("a long text");
  std::string letters;
  for (int i = 0; i < 300; ++i) letters += "\u00e9";
  std::size_t kept = p.name == "syk2asc" ? 21 : 300;
  Scratch s;
  s.put("REPORT." + p.extension, with_title(p, p.table, letters));
  s.seal();
  Outcome o = run_program::run(p.path, {"--code-page=850", "REPORT"}, s.path());
  EXPECT_EQ(o.status, 0) << how(o);
  EXPECT_EQ(s.read("REPORT.ASC"),
            with_title(p, p.table_out, std::string(kept, '\x82')));
  // As it stands, or in UTF-8, SYLK keeps the 10 letters that fit in 21
  // bytes, and no part of the 11th.
  std::string whole = p.name == "syk2asc" ? letters.substr(0, 20) : letters;
  for (const char* option : {"--", "--code-page=utf-8"}) {
    SCOPED_TRACE(option);
    o = run_program::run(p.path, {option, "REPORT"}, s.path());
    EXPECT_EQ(o.status, 0) << how(o);
    EXPECT_EQ(s.read("REPORT.ASC"), with_title(p, p.table_out, whole));
  }
  // In 866 the cut keeps its 21st letter, though with the two after it its
  // byte would begin a UTF-8 character.
  std::string cyrillic;
  for (int i = 0; i < 20; ++i) cyrillic += "\u0430";
  s.put("CYR." + p.extension,
        with_title(p, p.table, cyrillic + "\u0440\u0438\u043c"));
  s.seal();
  o = run_program::run(p.path, {"--code-page=866", "CYR"}, s.path());
  EXPECT_EQ(o.status, 0) << how(o);
  std::string in_866 = std::string(20, '\xa0') + "\xe0";
  if (p.name != "syk2asc") in_866 += "\xa8\xac";
  EXPECT_EQ(s.read("CYR.ASC"), with_title(p, p.table_out, in_866));
  s.expect_kept({"REPORT.ASC", "CYR.ASC"});
}

// Spreadsheet programs save SYLK as .slk: syk2asc reads BASE.slk when there
// is no BASE.syk in any letter case. dif2asc has no second extension.
TEST(SylkInputNames, ASlkFileIsReadWhenThereIsNoSykFile) {
  const std::vector<Case> cases = {
      {"found", {{"sheet.slk"}}, {"sheet"}, 0, "sheet.ASC"},
      {"found in another case", {{"Sheet.SLK"}}, {"sheet"}, 0, "sheet.ASC"},
      {"completed", {{"sheet.slk"}}, {"sheet.slk"}, 0, "sheet.ASC"},
      {"completed in another case",
       {{"Sheet.SLK"}},
       {"sheet.Slk"},
       0,
       "sheet.ASC"},
      {".syk wins",
       {{"sheet.syk"}, {"sheet.slk", Kind::kForeign}},
       {"sheet"},
       0,
       "sheet.ASC"},
      {".syk in another case wins",
       {{"SHEET.SYK"}, {"sheet.slk", Kind::kForeign}},
       {"sheet"},
       0,
       "sheet.ASC"},
      {"not convertible", {{"sheet.slk", Kind::kForeign}}, {"sheet"}, 2},
      {"a directory named .syk is no missing file",
       {{"sheet.syk/", Kind::kDirectory}, {"sheet.slk"}},
       {"sheet"},
       1},
  };
  const std::vector<Program> list = programs();
  for (const Case& c : cases) run_case(list[0], c);
  run_case(list[1], {"dif2asc reads no .slk", {{"sheet.slk"}}, {"sheet"}, 1});
}

// Names as a Windows user types them, read-only tables and devices. The
// programs run under wine here, where the current directory lies on drive Z:.
TEST_P(ProgramRun, WindowsNamesReadOnlyTablesAndDevices) {
  if (!windows_programs()) GTEST_SKIP() << "for the Windows programs";
  // Eleven directories of 29 characters: a path beyond MAX_PATH (260).
  std::string long_dir;
  for (int i = 0; i < 11; ++i) {
    long_dir += "directory-with-a-long-name-" + std::to_string(10 + i) + "/";
  }
  const std::string long_input = long_dir + "REPORT.%x";
  const std::string long_base = long_dir + "REPORT";
  const std::string long_output = long_dir + "REPORT.ASC";
  const std::vector<Case> cases = {
      {"backslashes between directories",
       {{"data/sub/q1.%x"}},
       {"data\\sub\\q1"},
       0,
       "data/sub/q1.ASC"},
      {"tab-completed name with backslashes",
       {{"data/q1.%x"}},
       {".\\data\\q1.%x"},
       0,
       "data/q1.ASC"},
      {"a drive-relative name", {{"REPORT.%x"}}, {"Z:REPORT"}, 0, "REPORT.ASC"},
      {"a drive-relative name with a directory",
       {{"data/q1.%x"}},
       {"Z:data\\q1"},
       0,
       "data/q1.ASC"},
      {"a path longer than 260 characters",
       {{long_input.c_str()}},
       {long_base},
       0,
       long_output.c_str()},
      // A Cyrillic word, spelt in UTF-8.
      {"a base name outside the ANSI code page",
       {{"\u043e\u0442\u0447\u0451\u0442.%x"}},
       {"\u043e\u0442\u0447\u0451\u0442"},
       0,
       "\u043e\u0442\u0447\u0451\u0442.ASC"},
      {"a read-only table is not replaced",
       {{"REPORT.%x"}, {"REPORT.ASC", Kind::kEarlier, 0444}},
       {"REPORT"},
       3},
      {"NUL as a base is the device, not the file", {{"NUL.%x"}}, {"NUL"}, 1},
      {"a device name in lower case within a directory",
       {{"data/nul.%x"}},
       {"data\\nul"},
       1},
      {"CON as a base", {{"CON.%x"}}, {"CON"}, 1},
  };
  for (const Case& c : cases) run_case(GetParam(), c);
}

TEST_P(ProgramRun, HelpAndVersionAlonePrintToStandardOutput) {
  const Program& p = GetParam();
  Scratch s;
  s.put("--help." + p.extension, p.table);
  s.put("--version." + p.extension, p.table);
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    Outcome o = run_program::run(p.path, {option}, s.path());
    EXPECT_EQ(o.status, 0) << how(o);
    EXPECT_EQ(o.err, "");
    ASSERT_FALSE(o.out.empty());
    EXPECT_EQ(o.out.back(), '\n');
    EXPECT_NE(o.out.find(p.name), std::string::npos) << o.out;
  }
  // Output that cannot be written is a failure, even on a full disk (a
  // device Windows does not have).
  for (const char* option : {"--help", "--version"}) {
    if (windows_programs()) break;
    SCOPED_TRACE(std::string(option) + " to /dev/full");
    Options options;
    options.stdout_path = "/dev/full";
    Outcome o = run_program::run(p.path, {option}, s.path(), options);
    EXPECT_EQ(o.status, 1) << how(o);
  }
  Outcome help = run_program::run(p.path, {"--help"}, s.path());
  for (const char* status : {"0", "1", "2", "3"}) {
    EXPECT_NE(help.out.find(status), std::string::npos) << help.out;
  }
  // The help names the argument a base and the input by its own kind.
  const bool sylk = p.extension == "syk";
  const std::string usage = help.out.substr(0, help.out.find_first_of("\r\n"));
  const std::string begins = "Usage: " + p.name + " ";
  const std::string ends = " BASE...";
  EXPECT_EQ(usage.rfind(begins, 0), 0u) << usage;
  EXPECT_TRUE(usage.size() >= ends.size() &&
              usage.compare(usage.size() - ends.size(), ends.size(), ends) == 0)
      << usage;
  EXPECT_NE(help.out.find(sylk ? "SYLK file" : "DIF file"), std::string::npos)
      << help.out;
  EXPECT_EQ(help.out.find(sylk ? "DIF" : "SYLK"), std::string::npos)
      << help.out;
  // Spreadsheet programs save SYLK as .slk: syk2asc's help says it reads
  // those too, dif2asc's does not speak of them.
  EXPECT_EQ(help.out.find(sylk ? "BASE.slk" : ".slk") != std::string::npos,
            sylk)
      << help.out;
  if (sylk) {
    // A name completed by the shell may end in either.
    EXPECT_NE(help.out.find(".syk or .slk"), std::string::npos) << help.out;
  }
  s.expect_kept({});
}

// Standard error as lines ended by LF: the Windows programs end theirs with
// CR LF.
std::string err_lines(const Outcome& o) {
  std::string text = o.err;
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) {
    text.erase(at, 1);
  }
  return text;
}

// Several bases in one run: each is converted as a run of its own would
// convert it, and the status is the highest of theirs. Options stand
// anywhere and hold for all; a wrong one stops the run before any base.
TEST_P(ProgramRun, SeveralBasesAndOptionsAnywhere) {
  const Program& p = GetParam();
  struct BatchCase {
    const char* name;
    std::vector<Entry> entries;
    std::vector<std::string> args;
    int status;
    std::set<std::string> written = {};  // each holds the small input's table
    std::string err = "";                // all of standard error
  };
  const std::string unknown =
      p.name + ": unknown option '%s'; see " + p.name + " --help\n";
  auto unknown_option = [&unknown](const std::string& option) {
    std::string line = unknown;
    return line.replace(line.find("%s"), 2, option);
  };
  const std::vector<BatchCase> cases = {
      {"two bases", {{"A.%x"}, {"B.%x"}}, {"A", "B"}, 0, {"A.ASC", "B.ASC"}},
      {"three bases, the middle one missing",
       {{"A.%x"}, {"C.%x"}},
       {"A", "B", "C"},
       1,
       {"A.ASC", "C.ASC"}},
      {"the highest status counts, whatever the order",
       {{"T.%x"},
        {"T.ASC/", Kind::kDirectory},
        {"F.%x", Kind::kForeign},
        {"A.%x"}},
       {"T", "F", "NONE", "A"},
       3,
       {"A.ASC"}},
      {"not convertible after one missing",
       {{"F.%x", Kind::kForeign}},
       {"NONE", "F"},
       2},
      {"one base given twice", {{"A.%x"}}, {"A", "A"}, 0, {"A.ASC"}},
      {"an empty base among others", {{"A.%x"}}, {"", "A"}, 1, {"A.ASC"}},
      {"an unknown option converts nothing",
       {{"A.%x"}, {"B.%x"}},
       {"A", "-x", "B"},
       1,
       {},
       unknown_option("-x")},
      {"an unknown long option, after the bases",
       {{"A.%x"}},
       {"A", "--verbos"},
       1,
       {},
       unknown_option("--verbos")},
      {"a dash alone is no base",
       {{"A.%x"}},
       {"-", "A"},
       1,
       {},
       unknown_option("-")},
      {"the first wrong option is told",
       {{"A.%x"}},
       {"-y", "A", "--code-page=klingon"},
       1,
       {},
       unknown_option("-y")},
      {"-- ends the options",
       {{"-x.%x"}, {"A.%x"}},
       {"A", "--", "-x"},
       0,
       {"A.ASC", "-x.ASC"}},
      {"a second -- is a base", {{"A.%x"}}, {"--", "A", "--"}, 1, {"A.ASC"}},
      {"options alone", {{"A.%x"}}, {"-v", "--code-page=850"}, 1},
  };
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    put_entries(s, p, c.entries);
    s.seal();
    std::vector<std::string> args = expand_all(c.args, p.extension);
    Outcome o = run_program::run(p.path, args, s.path());
    EXPECT_EQ(o.status, c.status) << how(o);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(err_lines(o), c.err);
    for (const std::string& table : c.written) {
      EXPECT_EQ(s.read(table), p.table_out) << table;
    }
    s.expect_kept(c.written);
  }
}

// An option holds for every base wherever it stands, and of one given
// twice the last holds.
TEST_P(ProgramRun, AnOptionHoldsForEveryBase) {
  const Program& p = GetParam();
  const std::string input = with_title(p, p.table, "M\u00fcller");
  const std::string in_850 = with_title(p, p.table_out, "M\x81ller");
  const std::string in_1252 = with_title(p, p.table_out, "M\xfcller");
  struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    std::string table;  // of both bases
  };
  const std::vector<OptionCase> cases = {
      {"before the bases", {"--code-page=850", "A", "B"}, in_850},
      {"between them", {"A", "--code-page", "850", "B"}, in_850},
      {"after them", {"A", "B", "--code-page=850"}, in_850},
      {"given twice, the last holds",
       {"--code-page=850", "A", "--code-page=1252", "B"},
       in_1252},
      {"with --verbose among them",
       {"A", "-v", "B", "--code-page=cp850"},
       in_850},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    s.put("A." + p.extension, input);
    s.put("B." + p.extension, input);
    s.seal();
    Outcome o = run_program::run(p.path, c.args, s.path());
    EXPECT_EQ(o.status, 0) << how(o);
    EXPECT_EQ(s.read("A.ASC"), c.table);
    EXPECT_EQ(s.read("B.ASC"), c.table);
    s.expect_kept({"A.ASC", "B.ASC"});
  }
}

// --help or --version anywhere prints and converts nothing; on Windows
// `/?` asks for the help too, which names the manual as a text file there.
TEST_P(ProgramRun, HelpOrVersionAmongBasesConvertsNothing) {
  const Program& p = GetParam();
  struct PrintCase {
    const char* name;
    std::vector<std::string> args;
    const char* begins;  // the output's first bytes
  };
  const std::vector<PrintCase> cases = {
      {"--help after a base", {"A", "--help"}, "Usage: "},
      {"--help between bases", {"A", "--help", "B"}, "Usage: "},
      {"--help beside a wrong option", {"-x", "--help"}, "Usage: "},
      {"--version before bases", {"--version", "A", "B"}, ""},
      {"the first of the two", {"--version", "--help"}, ""},
  };
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    s.put("A." + p.extension, p.table);
    s.put("B." + p.extension, p.table);
    s.seal();
    Outcome o = run_program::run(p.path, c.args, s.path());
    EXPECT_EQ(o.status, 0) << how(o);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out.rfind(c.begins + (c.begins[0] ? "" : p.name), 0), 0u)
        << o.out;
    s.expect_kept({});
  }
  Scratch s;
  s.seal();
  Outcome help = run_program::run(p.path, {"--help"}, s.path());
  Outcome slash = run_program::run(p.path, {"/?"}, s.path());
  if (windows_programs()) {
    EXPECT_NE(help.out.find(p.name + ".txt"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("(1)"), std::string::npos) << help.out;
    EXPECT_EQ(slash.status, 0) << how(slash);
    EXPECT_EQ(slash.out, help.out);
  } else {
    EXPECT_NE(help.out.find(p.name + "(1)"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find(".txt"), std::string::npos) << help.out;
    // Here it names a base, as any argument not beginning with '-'.
    EXPECT_EQ(slash.status, 1) << how(slash);
    EXPECT_EQ(slash.out, "");
  }
}

// --verbose, or -v: one line on standard error for each base, telling what
// became of it; the characters its code page lacks counted.
TEST_P(ProgramRun, VerboseTellsEachBase) {
  const Program& p = GetParam();
  const bool sylk = p.name == "syk2asc";
  const std::string x = "." + p.extension;
  const std::string refused =
      sylk ? "it does not begin with ID;P, the header of a SYLK file"
           : "its first line is not TABLE, alone on its line, as a DIF "
             "file\u2019s is";
  // The small input's table: a title line, a label line and data lines.
  std::size_t lines = 0;
  for (std::size_t at = 0;
       (at = p.table_out.find("\r\n", at)) != std::string::npos; at += 2) {
    ++lines;
  }
  const std::string described = "a title line, a label line and " +
                                std::to_string(lines - 2) + " data lines";
  struct VerboseCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::vector<VerboseCase> cases = {
      {"converted",
       {"--verbose", "A"},
       0,
       "A" + x + ": converted into A.ASC: " + described + "\n"},
      {"-v, and a name completed by the shell",
       {"A" + x, "-v"},
       0,
       "A" + x + ": converted into A.ASC: " + described + "\n"},
      {"not found", {"-v", "NONE"}, 1, "NONE: not found\n"},
      {"not convertible",
       {"-v", "F"},
       2,
       "F" + x + ": not convertible: " + refused + "\n"},
      {"empty", {"-v", "E"}, 2, "E" + x + ": not convertible: it is empty\n"},
      {"not a regular file",
       {"-v", "D"},
       1,
       "D" + x + ": not read: it is not a regular file\n"},
      {"a line for each base, in order",
       {"-v", "NONE", "A", "F"},
       2,
       "NONE: not found\nA" + x + ": converted into A.ASC: " + described +
           "\nF" + x + ": not convertible: " + refused + "\n"},
      {"characters the code page lacks",
       {"-v", "--code-page=850", "EURO"},
       0,
       "EURO" + x + ": converted into EURO.ASC: " + described +
           "; 2 characters not in code page 850 became ? (858 has them)\n"},
      {"none lost where the page has them",
       {"-v", "--code-page=858", "EURO"},
       0,
       "EURO" + x + ": converted into EURO.ASC: " + described + "\n"},
      {"no page that holds them all",
       {"-v", "--code-page=437", "MIXED"},
       0,
       "MIXED" + x + ": converted into MIXED.ASC: " + described +
           "; 2 characters not in code page 437 became ?\n"},
  };
  for (const VerboseCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    s.put("A" + x, p.table);
    s.put("F" + x, p.foreign);
    s.put("E" + x, "");
    s.put_dir("D" + x);
    // A '?' of the input is no loss.
    s.put("EURO" + x, with_title(p, p.table, "? \u20ac ? \u20ac"));
    s.put("MIXED" + x, with_title(p, p.table, "\u20ac \u0416"));
    s.seal();
    Outcome o = run_program::run(p.path, c.args, s.path());
    EXPECT_EQ(o.status, c.status) << how(o);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(err_lines(o), c.err);
  }
  // A table that cannot be written names it and why.
  Scratch s;
  s.put("T" + x, p.table);
  s.put_dir("T.ASC");
  s.seal();
  Outcome o = run_program::run(p.path, {"-v", "T"}, s.path());
  EXPECT_EQ(o.status, 3) << how(o);
  EXPECT_EQ(err_lines(o).rfind("T.ASC: not written: it is not a file you "
                               "may replace",
                               0),
            0u)
      << o.err;
}

// Whether a user without special rights can be had here: a child that drops
// root's rights (or already has none) must fail to read a file of mode 0
// and must be able to run the program.
bool can_run_unprivileged(const Program& p, std::string* why) {
  Scratch s;
  s.put("probe", "x", 0);
  s.seal();
  std::string probe = s.at("probe").string();
  pid_t pid = fork();
  if (pid == 0) {
    if (!run_program::become_unprivileged()) _exit(1);
    if (open(probe.c_str(), O_RDONLY) >= 0) _exit(2);
    if (access(p.path.c_str(), X_OK) != 0) _exit(3);
    _exit(0);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  int code = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 9;
  if (code == 1) *why = "cannot switch to user 65534";
  if (code == 2) *why = "this user reads files of mode 0";
  if (code == 3) *why = "user 65534 cannot run " + p.path;
  if (code > 3) *why = "the probe failed";
  return code == 0;
}

TEST_P(ProgramRun, RightsOfAnOrdinaryUser) {
  SKIP_FOR_WINDOWS_PROGRAMS("wine runs in the prefix of its own user only");
  std::string why;
  if (!can_run_unprivileged(GetParam(), &why)) {
    GTEST_SKIP() << "no user without special rights to run as: " << why;
  }
  const std::vector<Case> cases = {
      {"allowed throughout",
       {{"REPORT.%x", Kind::kTable, 0644}},
       {"REPORT"},
       0,
       "REPORT.ASC"},
      {"unreadable input", {{"REPORT.%x", Kind::kTable, 0}}, {"REPORT"}, 1},
      {"unreadable input found in another case",
       {{"REPORT.%X", Kind::kTable, 0}},
       {"report"},
       1},
      {"directory not writable",
       {{"data/", Kind::kDirectory, 0555}, {"data/REPORT.%x"}},
       {"data/REPORT"},
       3},
      {"directory not writable, earlier table writable",
       {{"data/", Kind::kDirectory, 0555},
        {"data/REPORT.%x"},
        {"data/REPORT.ASC", Kind::kEarlier, 0666}},
       {"data/REPORT"},
       3},
      {"earlier table not writable",
       {{"REPORT.%x", Kind::kTable, 0644},
        {"REPORT.ASC", Kind::kEarlier, 0444}},
       {"REPORT"},
       3},
      {"a link in a closed directory to a table in an open one",
       {{"data/", Kind::kDirectory, 0555},
        {"data/REPORT.%x"},
        {"data/REPORT.ASC", Kind::kLink, -1, "../tables/r.ASC"},
        {"tables/", Kind::kDirectory, 0777},
        {"tables/r.ASC", Kind::kEarlier, 0666}},
       {"data/REPORT"},
       0,
       "tables/r.ASC"},
  };
  for (const Case& c : cases) run_case(GetParam(), c, true);
  // Folders the user may write and search but not read, as a drop box: the
  // test reads them back as root alone.
  if (geteuid() != 0) return;
  const std::vector<Case> drop_boxes = {
      {"a drop box",
       {{"box/", Kind::kDirectory, 0733},
        {"box/REPORT.%x", Kind::kTable, 0644}},
       {"box/REPORT"},
       0,
       "box/REPORT.ASC"},
      {"a folder of mode 0333",
       {{"box/", Kind::kDirectory, 0333},
        {"box/REPORT.%x", Kind::kTable, 0644}},
       {"box/REPORT"},
       0,
       "box/REPORT.ASC"},
      {"a drop box with an earlier table",
       {{"box/", Kind::kDirectory, 0733},
        {"box/REPORT.%x", Kind::kTable, 0644},
        {"box/REPORT.ASC", Kind::kEarlier, 0666}},
       {"box/REPORT"},
       0,
       "box/REPORT.ASC"},
  };
  for (const Case& c : drop_boxes) run_case(GetParam(), c, true);
}

TEST_P(ProgramRun, FullDiskMidWriteKeepsEarlierTable) {
  const Program& p = GetParam();
  const long long limit = 1024;
  const std::string input = "WIDE." + p.extension;
  std::string expected;
  {
    Scratch s;
    s.put(input, p.wide);
    Outcome o = run_program::run(p.path, {"WIDE"}, s.path());
    ASSERT_EQ(o.status, 0) << how(o);
    expected = s.read("WIDE.ASC");
  }
  ASSERT_LT(p.wide.size(), static_cast<std::size_t>(limit));
  ASSERT_GT(expected.size(), static_cast<std::size_t>(limit))
      << "the output must outgrow the file-size limit";
  for (bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "with an earlier table" : "without a table");
    Scratch s;
    s.put(input, p.wide);
    if (earlier) s.put("WIDE.ASC", kEarlierTable);
    Options options;
    options.file_size_limit = limit;
    Outcome o = run_program::run(p.path, {"WIDE"}, s.path(), options);
    EXPECT_EQ(o.status, 3) << how(o);
    EXPECT_EQ(o.out + o.err, "");
    s.expect_kept({});
  }
}

TEST_P(ProgramRun, NewTableModeIs0666LessUmask) {
  SKIP_FOR_WINDOWS_PROGRAMS("files have no modes and no umask");
  const Program& p = GetParam();
  for (bool through_link : {false, true}) {
    for (mode_t mask : {022, 077, 002, 0}) {
      SCOPED_TRACE("umask " + std::to_string(mask) +
                   (through_link ? ", made through a link to no file" : ""));
      Scratch s;
      s.put("REPORT." + p.extension, p.table);
      if (through_link) s.put_link("REPORT.ASC", "made.ASC");
      const std::string table = through_link ? "made.ASC" : "REPORT.ASC";
      Options options;
      options.umask = mask;
      Outcome o = run_program::run(p.path, {"REPORT"}, s.path(), options);
      ASSERT_EQ(o.status, 0) << how(o);
      struct stat st;
      ASSERT_EQ(stat(s.at(table).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
      s.expect_kept({table});
    }
  }
}

TEST_P(ProgramRun, AReplacedTableKeepsItsMode) {
  SKIP_FOR_WINDOWS_PROGRAMS("files have no modes");
  const Program& p = GetParam();
  for (int mode : {0600, 0640, 0664, 0750}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    Scratch s;
    s.put("REPORT." + p.extension, p.table);
    s.put("REPORT.ASC", kEarlierTable, mode);
    s.seal();
    Options options;
    options.umask = 022;
    Outcome o = run_program::run(p.path, {"REPORT"}, s.path(), options);
    ASSERT_EQ(o.status, 0) << how(o);
    EXPECT_EQ(s.read("REPORT.ASC"), p.table_out);
    struct stat st;
    ASSERT_EQ(stat(s.at("REPORT.ASC").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(mode));
    s.expect_kept({"REPORT.ASC"});
  }
}

TEST_P(ProgramRun, ALinkToADirectoryIsNotReplaced) {
  const Program& p = GetParam();
  Scratch s;
  s.put("REPORT." + p.extension, p.table);
  s.put_dir("real");
  ASSERT_EQ(symlink("real", s.at("REPORT.ASC").c_str()), 0);
  Outcome o = run_program::run(p.path, {"REPORT"}, s.path());
  EXPECT_EQ(o.status, 3) << how(o);
  struct stat st;
  ASSERT_EQ(lstat(s.at("REPORT.ASC").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(s.listing(), (std::set<std::string>{"REPORT." + p.extension,
                                                "REPORT.ASC/", "real/"}));
}

TEST_P(ProgramRun, ATableNamedByALinkIsReplacedThroughIt) {
  SKIP_FOR_WINDOWS_PROGRAMS("a rule for symbolic links on POSIX hosts");
  const std::vector<Case> cases = {
      {"a link to an earlier table",
       {{"REPORT.%x"},
        {"real.ASC", Kind::kEarlier},
        {"REPORT.ASC", Kind::kLink, -1, "real.ASC"}},
       {"REPORT"},
       0,
       "real.ASC"},
      {"a link to a link to an earlier table",
       {{"REPORT.%x"},
        {"real.ASC", Kind::kEarlier},
        {"middle.ASC", Kind::kLink, -1, "real.ASC"},
        {"REPORT.ASC", Kind::kLink, -1, "middle.ASC"}},
       {"REPORT"},
       0,
       "real.ASC"},
      {"a link read from its own directory",
       {{"data/REPORT.%x"},
        {"tables/r.ASC", Kind::kEarlier},
        {"data/REPORT.ASC", Kind::kLink, -1, "../tables/r.ASC"}},
       {"data/REPORT"},
       0,
       "tables/r.ASC"},
      {"a link to no file creates it",
       {{"REPORT.%x"}, {"REPORT.ASC", Kind::kLink, -1, "made.ASC"}},
       {"REPORT"},
       0,
       "made.ASC"},
      {"a link to a file in no directory",
       {{"REPORT.%x"}, {"REPORT.ASC", Kind::kLink, -1, "none/made.ASC"}},
       {"REPORT"},
       3},
      {"a link to itself",
       {{"REPORT.%x"}, {"REPORT.ASC", Kind::kLink, -1, "REPORT.ASC"}},
       {"REPORT"},
       3},
  };
  for (const Case& c : cases) run_case(GetParam(), c);
  // Where the host shows no path of an open file, the links are read one by
  // one to find where the kernel reached, and the new file is written named
  // from the start.
  for (const Case& c : cases) run_case(GetParam(), c, false, {"NO_PROC=1"});
}

// Removes everything in the directory `dir` and closes it, by descriptor,
// whatever the length of the paths below it.
void remove_below(int dir) {
  DIR* d = fdopendir(dir);
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  for (const std::string& name : names) {
    if (unlinkat(dirfd(d), name.c_str(), 0) == 0) continue;
    int below = openat(dirfd(d), name.c_str(), O_RDONLY | O_DIRECTORY);
    if (below >= 0) remove_below(below);
    unlinkat(dirfd(d), name.c_str(), AT_REMOVEDIR);
  }
  closedir(d);
}

TEST_P(ProgramRun, ALinkToNoFileInAFolderDeeperThanAPathMayBe) {
  SKIP_FOR_WINDOWS_PROGRAMS("a rule for symbolic links on POSIX hosts");
  // The working folder lies deeper than the longest path the system names:
  // the kernel shows no path of the file it creates through the link, which
  // is found link by link instead.
  const Program& p = GetParam();
  Scratch s;
  const std::string level(200, 'd');
  int dir = open(s.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  for (std::size_t depth = 0; depth * (level.size() + 1) <= PATH_MAX; ++depth) {
    ASSERT_EQ(mkdirat(dir, level.c_str(), 0755), 0);
    int below = openat(dir, level.c_str(), O_RDONLY | O_DIRECTORY);
    close(dir);
    ASSERT_GE(below, 0);
    dir = below;
  }
  const std::string input = "REPORT." + p.extension;
  int fd = openat(dir, input.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, p.table.data(), p.table.size()),
            static_cast<ssize_t>(p.table.size()));
  close(fd);
  ASSERT_EQ(symlinkat("made.ASC", dir, "REPORT.ASC"), 0);
  Options options;
  options.cwd_fd = dir;
  Outcome o = run_program::run(p.path, {"REPORT"}, s.path(), options);
  EXPECT_EQ(o.status, 0) << how(o);
  std::string table;
  fd = openat(dir, "made.ASC", O_RDONLY);
  if (fd >= 0) {
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
      table.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
  }
  EXPECT_EQ(table, p.table_out);
  std::set<std::string> names;
  int listed = dup(dir);
  DIR* d = fdopendir(listed);
  ASSERT_NE(d, nullptr);
  while (const dirent* entry = readdir(d)) names.insert(entry->d_name);
  closedir(d);
  EXPECT_EQ(names, (std::set<std::string>{".", "..", input, "REPORT.ASC",
                                          "made.ASC"}));
  close(dir);
  remove_below(open(s.path().c_str(), O_RDONLY | O_DIRECTORY));
}

TEST_P(ProgramRun, OnlyARegularFileOtherThanTheInputIsReplaced) {
  SKIP_FOR_WINDOWS_PROGRAMS("pipes, devices and links of POSIX hosts");
  std::vector<Case> cases = {
      {"a named pipe",
       {{"REPORT.%x"}, {"REPORT.ASC", Kind::kFifo}},
       {"REPORT"},
       3},
      {"a link to a named pipe",
       {{"REPORT.%x"},
        {"pipe", Kind::kFifo},
        {"REPORT.ASC", Kind::kLink, -1, "pipe"}},
       {"REPORT"},
       3},
      {"a link to the input",
       {{"x.%x"}, {"x.ASC", Kind::kLink, -1, "x.%x"}},
       {"x"},
       3},
      {"a link to a link to the input",
       {{"x.%x"},
        {"data/in", Kind::kLink, -1, "../x.%x"},
        {"x.ASC", Kind::kLink, -1, "data/in"}},
       {"x"},
       3},
      {"the input under another name",
       {{"x.%x"}, {"x.ASC", Kind::kHardLink, -1, "x.%x"}},
       {"x"},
       3},
  };
  if (geteuid() == 0) {
    cases.push_back({"a device",
                     {{"REPORT.%x"}, {"REPORT.ASC", Kind::kDevice}},
                     {"REPORT"},
                     3});
    cases.push_back({"a link to a device",
                     {{"REPORT.%x"},
                      {"dev", Kind::kDevice},
                      {"REPORT.ASC", Kind::kLink, -1, "dev"}},
                     {"REPORT"},
                     3});
  }
  for (const Case& c : cases) run_case(GetParam(), c);
}

// Whether the kernel refuses to follow links that another user planted in
// a sticky directory open to all.
bool links_are_protected() {
  std::ifstream setting("/proc/sys/fs/protected_symlinks");
  int value = 0;
  return (setting >> value) && value != 0;
}

// The other user a test as root plants files as.
constexpr uid_t kPlanter = 65533;

TEST_P(ProgramRun, ALinkAnotherUserPlantedIsFollowedOnlyAsTheKernelAllows) {
  SKIP_FOR_WINDOWS_PROGRAMS("a rule of the Linux kernel");
  const Program& p = GetParam();
  std::string why;
  if (geteuid() != 0 || !can_run_unprivileged(p, &why)) {
    GTEST_SKIP() << "needs root, to act as two users " << why;
  }
  if (!links_are_protected()) {
    GTEST_SKIP() << "fs.protected_symlinks is off here: the kernel follows "
                    "links another user planted";
  }
  // The user's own file, and a shared sticky directory where another user
  // planted a link to it beside the user's input and the user's own link.
  Scratch s;
  const uid_t user = run_program::kOtherUser;
  const gid_t group = run_program::kOtherGroup;
  s.put_dir("home", 0700);
  s.put("home/profile", "the user's own\n", 0600);
  s.put("home/mine.ASC", kEarlierTable, 0600);
  s.put_dir("shared", 01777);
  s.put("shared/REPORT." + p.extension, p.table, 0644);
  s.put("shared/MINE." + p.extension, p.table, 0644);
  s.put_link("shared/REPORT.ASC", s.at("home/profile").string());
  s.put_link("shared/MINE.ASC", s.at("home/mine.ASC").string());
  s.seal();
  ASSERT_EQ(chmod(s.path().c_str(), 0755), 0);
  for (const char* rel : {"home/", "home/profile", "home/mine.ASC",
                          "shared/REPORT.ASC", "shared/MINE.ASC"}) {
    s.own(rel, user, group);
  }
  s.own("shared/REPORT.ASC", kPlanter, kPlanter);
  // The kernel's own answer, as the user opens the planted name.
  pid_t pid = fork();
  if (pid == 0) {
    if (!run_program::become_unprivileged()) _exit(2);
    int fd = open(s.at("shared/REPORT.ASC").c_str(), O_WRONLY);
    _exit(fd < 0 && errno == EACCES ? 0 : 1);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)
      << "the kernel here follows the planted link";
  Options options;
  options.unprivileged = true;
  Outcome planted =
      run_program::run(p.path, {"shared/REPORT"}, s.path(), options);
  EXPECT_EQ(planted.status, 3) << how(planted);
  Outcome own = run_program::run(p.path, {"shared/MINE"}, s.path(), options);
  EXPECT_EQ(own.status, 0) << how(own);
  EXPECT_EQ(s.read("home/mine.ASC"), p.table_out);
  s.expect_kept({"home/mine.ASC"});
}

TEST_P(ProgramRun, AReplacedTableKeepsAGroupTheUserBelongsTo) {
  SKIP_FOR_WINDOWS_PROGRAMS("files have no POSIX group");
  const Program& p = GetParam();
  std::string why;
  if (geteuid() != 0 || !can_run_unprivileged(p, &why)) {
    GTEST_SKIP() << "needs root, to make a table of another owner " << why;
  }
  // A table another user owns, open to the group the user shares with them.
  constexpr gid_t kSharedGroup = 65533;
  Scratch s;
  s.put("REPORT." + p.extension, p.table, 0644);
  s.put("REPORT.ASC", kEarlierTable, 0664);
  s.seal();
  s.own("REPORT.ASC", 0, kSharedGroup);
  s.open_to_all();
  Options options;
  options.unprivileged = true;
  options.extra_group = kSharedGroup;
  Outcome o = run_program::run(p.path, {"REPORT"}, s.path(), options);
  ASSERT_EQ(o.status, 0) << how(o);
  EXPECT_EQ(s.read("REPORT.ASC"), p.table_out);
  struct stat st;
  ASSERT_EQ(stat(s.at("REPORT.ASC").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, run_program::kOtherUser) << "no user may give it away";
  EXPECT_EQ(st.st_gid, kSharedGroup);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  s.expect_kept({"REPORT.ASC"});
}

TEST_P(ProgramRun, AReplacedTableKeepsItsOwnerAndGroup) {
  SKIP_FOR_WINDOWS_PROGRAMS("files have no POSIX owner and group");
  const Program& p = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  // Another user's table, and root's own table of another group.
  const std::pair<uid_t, gid_t> owners[] = {
      {run_program::kOtherUser, run_program::kOtherGroup},
      {0, run_program::kOtherGroup}};
  for (const auto& [user, group] : owners) {
    SCOPED_TRACE("owner " + std::to_string(user) + ", group " +
                 std::to_string(group));
    Scratch s;
    s.put("REPORT." + p.extension, p.table);
    s.put("REPORT.ASC", kEarlierTable, 0640);
    s.seal();
    s.own("REPORT.ASC", user, group);
    Outcome o = run_program::run(p.path, {"REPORT"}, s.path());
    ASSERT_EQ(o.status, 0) << how(o);
    EXPECT_EQ(s.read("REPORT.ASC"), p.table_out);
    struct stat st;
    ASSERT_EQ(stat(s.at("REPORT.ASC").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    s.expect_kept({"REPORT.ASC"});
  }
}

// A regular file that says it holds more bytes than a read yields: most
// attribute files under /sys report a size of a page.
std::string file_shorter_than_its_size() {
  for (const char* path : {"/sys/kernel/mm/transparent_hugepage/enabled",
                           "/sys/kernel/mm/transparent_hugepage/defrag",
                           "/sys/power/state", "/sys/kernel/profiling"}) {
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
      continue;
    }
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) continue;
    char buffer[8192];
    std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    if (n < static_cast<std::size_t>(st.st_size)) return path;
  }
  return std::string();
}

TEST_P(ProgramRun, AnInputShorterThanItsSizeIsNotRead) {
  SKIP_FOR_WINDOWS_PROGRAMS("the files that do this are Linux's own");
  const Program& p = GetParam();
  std::string path = file_shorter_than_its_size();
  if (path.empty()) GTEST_SKIP() << "no file here yields less than its size";
  SCOPED_TRACE(path);
  Scratch s;
  s.put_link("SHORT." + p.extension, path);
  Outcome o = run_program::run(p.path, {"SHORT"}, s.path());
  EXPECT_EQ(o.status, 1) << how(o);
  s.expect_kept({});
}

TEST_P(ProgramRun, AFailedRenameKeepsTheEarlierTable) {
  SKIP_FOR_WINDOWS_PROGRAMS("wine runs in the prefix of its own user only");
  const Program& p = GetParam();
  std::string why;
  if (geteuid() != 0 || !can_run_unprivileged(p, &why)) {
    GTEST_SKIP() << "needs root, to make a table an ordinary user may write "
                    "but not replace "
                 << why;
  }
  // In a sticky directory only a file's owner may rename over it; root's
  // table of mode 0666 may be written by anyone, so the run gets as far as
  // the rename.
  Scratch s;
  s.put("REPORT." + p.extension, p.table, 0644);
  s.put("REPORT.ASC", kEarlierTable, 0666);
  s.seal();
  ASSERT_EQ(chmod(s.path().c_str(), 01777), 0);
  Options options;
  options.unprivileged = true;
  Outcome o = run_program::run(p.path, {"REPORT"}, s.path(), options);
  EXPECT_EQ(o.status, 3) << how(o);
  EXPECT_EQ(o.out + o.err, "");
  s.expect_kept({});
}

// The table a single run of the program makes of `input`.
std::string single_run_table(const Program& p, const std::string& input) {
  Scratch s;
  s.put("SHEET." + p.extension, input);
  Outcome o = run_program::run(p.path, {"SHEET"}, s.path());
  EXPECT_EQ(o.status, 0) << how(o);
  return s.read("SHEET.ASC");
}

TEST_P(ProgramRun, ALinkToNoFileInADropBoxLeavesNothingWhenTheRunFails) {
  SKIP_FOR_WINDOWS_PROGRAMS("modes and links of POSIX hosts");
  const Program& p = GetParam();
  std::string why;
  if (geteuid() != 0 || !can_run_unprivileged(p, &why)) {
    GTEST_SKIP() << "needs root, to make a drop box of another user " << why;
  }
  // The user's link leads into another user's drop box, where the kernel
  // creates the table through it; the user may make names there but not
  // list them.
  const std::string table = single_run_table(p, p.wide);
  for (bool disk_full : {false, true}) {
    SCOPED_TRACE(disk_full ? "the disk full during the write" : "written");
    Scratch s;
    s.put_dir("drop", 0733);
    s.put_dir("work", 0755);
    s.put("work/REPORT." + p.extension, p.wide, 0644);
    s.put_link("work/REPORT.ASC", "../drop/t.ASC");
    s.seal();
    ASSERT_EQ(chmod(s.path().c_str(), 0755), 0);
    s.own("drop/", kPlanter, kPlanter);
    for (const char* rel : {"work/", "work/REPORT.ASC"}) {
      s.own(rel, run_program::kOtherUser, run_program::kOtherGroup);
    }
    Options options;
    options.unprivileged = true;
    if (disk_full) options.file_size_limit = 1024;
    Outcome o = run_program::run(p.path, {"work/REPORT"}, s.path(), options);
    EXPECT_EQ(o.status, disk_full ? 3 : 0) << how(o);
    if (disk_full) {
      s.expect_kept({});
    } else {
      EXPECT_EQ(s.read("drop/t.ASC"), table);
      struct stat st;
      ASSERT_EQ(stat(s.at("drop/t.ASC").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0644u);
      EXPECT_EQ(st.st_uid, run_program::kOtherUser);
      s.expect_kept({"drop/t.ASC"});
    }
  }
}

#ifdef FAULTS_PATH
// The fault library's settings for the two ways a new table is made: without
// a name until it is whole (where the file system makes such files), and
// under its hidden name from the start; and the text that finds the new file
// while it is written, each way.
struct NewFileWay {
  const char* name;
  std::vector<std::string> environment;
  const char* new_file;
};
const NewFileWay kNewFileWays[] = {
    {"unnamed until whole", {}, "/(unnamed)"},
    {"named from the start", {"REFUSE_TMPFILE=1"}, "/.REPORT.ASC."},
};

TEST_P(ProgramRun, FaultsWhileReadingOrWritingWriteNoTable) {
  const Program& p = GetParam();
  const std::string input = "REPORT." + p.extension;
  const std::string one_byte_short = std::to_string(p.table.size() - 1);
  // The cut of a mapped input also reaches the Windows programs under wine;
  // the other faults are planted in calls that wine makes otherwise, or
  // not at all. "%t" stands for the text that finds the new file.
  struct {
    const char* name;
    std::vector<std::string> environment;
    int status;
    bool under_wine = false;
    bool only_when_replacing = false;  // the fault lies in replacing a table
    // Allocations fail: the input is one of a table of some KiB, and the
    // case is left out with the sanitizers, whose allocator is their own.
    bool allocation_fault = false;
  } const cases[] = {
      {"input cut to nothing once mapped",
       {"CUT_FILE=/" + input, "CUT_WHEN=map", "CUT_TO=0"},
       1,
       true},
      {"input cut by a byte once mapped",
       {"CUT_FILE=/" + input, "CUT_WHEN=map", "CUT_TO=" + one_byte_short},
       1,
       true},
      {"input that cannot be mapped is read",
       {"CUT_FILE=/" + input, "CUT_WHEN=read", "CUT_TO=-1"},
       0},
      {"input that cannot be mapped, its first read interrupted",
       {"CUT_FILE=/" + input, "CUT_WHEN=read", "CUT_TO=-1",
        "INTERRUPT_FIRST=read"},
       0},
      {"input that cannot be mapped, cut as it is read",
       {"CUT_FILE=/" + input, "CUT_WHEN=read", "CUT_TO=10"},
       1},
      {"closing the new table fails", {"FAIL_CLOSE_OF=/.REPORT.ASC."}, 3},
      {"the new table cannot take the earlier one's mode",
       {"FAIL_FCHMOD_OF=%t"},
       3,
       false,
       true},
      {"the first write of the table interrupted",
       {"INTERRUPT_FIRST=writev"},
       0},
      {"a file system that cannot flush directories",
       {"FAIL_DIR_FSYNC=EINVAL"},
       0},
      {"the new file cannot be linked to its name", {"FAIL_LINKAT=1"}, 0},
      {"input cut while the table is written",
       {"CUT_FILE=/" + input, "CUT_WHEN=write", "CUT_TO=10"},
       1},
      {"input rewritten in place once mapped",
       {"REWRITE_FILE=/" + input, "REWRITE_WHEN=map"},
       1},
      {"input rewritten in place while the table is written",
       {"REWRITE_FILE=/" + input, "REWRITE_WHEN=write"},
       1},
      {"too little memory for the table",
       {"FAIL_ALLOC_OVER=256"},
       3,
       false,
       false,
       true},
  };
  for (const NewFileWay& way : kNewFileWays) {
    for (const auto& c : cases) {
      if (windows_programs() && (!c.under_wine || !way.environment.empty())) {
        continue;
      }
#ifdef ASC_SANITIZE
      if (c.allocation_fault) continue;
#endif
      for (bool earlier : {false, true}) {
        if (c.only_when_replacing && !earlier) continue;
        SCOPED_TRACE(std::string(c.name) + ", " + way.name +
                     (earlier ? ", with an earlier table" : ""));
        Scratch s;
        s.put(input, c.allocation_fault ? p.wide : p.table);
        // Written long ago: a rewrite now shows in its times, however
        // coarse the file system's clock.
        const struct timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, s.at(input).c_str(), long_ago, 0), 0);
        if (earlier) s.put("REPORT.ASC", kEarlierTable);
        Options options;
        options.preload = FAULTS_PATH;
        options.environment = way.environment;
        for (std::string setting : c.environment) {
          std::size_t at = setting.find("%t");
          if (at != std::string::npos) setting.replace(at, 2, way.new_file);
          options.environment.push_back(setting);
        }
        Outcome o = run_program::run(p.path, {"REPORT"}, s.path(), options);
        EXPECT_EQ(o.status, c.status) << how(o);
        EXPECT_EQ(o.out + o.err, "");
        // The input may have been cut: only the table and the listing count.
        std::set<std::string> listing = {input};
        if (c.status == 0 || earlier) listing.insert("REPORT.ASC");
        EXPECT_EQ(s.listing(), listing);
        if (c.status == 0) {
          EXPECT_EQ(s.read("REPORT.ASC"), p.table_out);
        } else if (earlier) {
          EXPECT_EQ(s.read("REPORT.ASC"), kEarlierTable);
        }
      }
    }
  }
}

// When the whole unnamed table cannot be linked to its name, it is written
// again under its hidden name: a long string whose quotes become
// apostrophes as it is written is then written whole the second time too.
TEST(DifRun, ATableWrittenAgainHoldsItsLongChangedRunsWhole) {
  const std::string text = "Say \"" + std::string(300, 'x') + "\" twice";
  const std::string input =
      "TABLE\r\n0,1\r\n\"T\"\r\nVECTORS\r\n0,1\r\n\"\"\r\n"
      "TUPLES\r\n0,2\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n"
      "-1,0\r\nBOT\r\n1,0\r\n\"L\"\r\n"
      "-1,0\r\nBOT\r\n1,0\r\n\"" +
      text + "\"\r\n-1,0\r\nEOD\r\n";
  const std::string table =
      "\"T\",\r\n\r\n\"Say '" + std::string(300, 'x') + "' twice\"\r\n\x1a";
  for (const NewFileWay& way : kNewFileWays) {
    SCOPED_TRACE(way.name);
    Scratch s;
    s.put("REPORT.dif", input);
    Options options;
    options.preload = FAULTS_PATH;
    options.environment = way.environment;
    options.environment.push_back("FAIL_LINKAT=1");
    Outcome o = run_program::run(DIF2ASC_PATH, {"REPORT"}, s.path(), options);
    EXPECT_EQ(o.status, 0) << how(o);
    EXPECT_EQ(s.read("REPORT.ASC"), table);
  }
}

TEST_P(ProgramRun, AFileLeftAtTheHiddenNameIsNeitherUsedNorRemoved) {
  SKIP_FOR_WINDOWS_PROGRAMS("the calls planted are those of Linux");
  // Another file already holds the hidden name the new table is given
  // first, with more bytes than the table: the table goes under another
  // name, and that file stays as it was.
  const Program& p = GetParam();
  for (const NewFileWay& way : kNewFileWays) {
    SCOPED_TRACE(way.name);
    Scratch s;
    s.put("REPORT." + p.extension, p.table);
    s.put("REPORT.ASC", kEarlierTable);
    Options options;
    options.preload = FAULTS_PATH;
    options.environment = way.environment;
    options.environment.push_back("PREMADE_AT=.REPORT.ASC.");
    Outcome o = run_program::run(p.path, {"REPORT"}, s.path(), options);
    EXPECT_EQ(o.status, 0) << how(o);
    EXPECT_EQ(s.read("REPORT.ASC"), p.table_out);
    std::vector<std::string> stale;
    for (const std::string& rel : s.listing()) {
      if (rel.rfind(".REPORT.ASC.", 0) == 0) stale.push_back(rel);
    }
    ASSERT_EQ(stale.size(), 1u) << "the file made before the run";
    std::string bytes = s.read(stale[0]);
    EXPECT_EQ(bytes.size(), 64u * 1024 + 2);
    EXPECT_EQ(bytes.substr(0, 12), "stale stale ");
  }
}

// The lines the fault library recorded, in order.
std::vector<std::string> recorded_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_P(ProgramRun, TheNewTableIsPrivateAndOnTheDiskBeforeItIsRenamed) {
  SKIP_FOR_WINDOWS_PROGRAMS("the calls recorded are those of Linux");
  const Program& p = GetParam();
  for (const NewFileWay& way : kNewFileWays) {
    for (bool earlier : {false, true}) {
      SCOPED_TRACE(std::string(way.name) +
                   (earlier ? ", with an earlier table" : ", without a table"));
      Scratch s, log;
      s.put("REPORT." + p.extension, p.table);
      if (earlier) s.put("REPORT.ASC", kEarlierTable, 0644);
      s.seal();
      const std::string dir = fs::canonical(s.path()).string();
      const std::string record = log.at("calls").string();
      Options options;
      options.preload = FAULTS_PATH;
      options.environment = way.environment;
      options.environment.push_back("RECORD_TO=" + record);
      Outcome o = run_program::run(p.path, {"REPORT"}, s.path(), options);
      ASSERT_EQ(o.status, 0) << how(o);
      EXPECT_EQ(s.read("REPORT.ASC"), p.table_out);
      s.expect_kept({"REPORT.ASC"});
      std::vector<std::string> lines = recorded_lines(record);
      std::string all;
      for (const std::string& line : lines) all += line + "\n";
      SCOPED_TRACE(all);
      const std::string prefix = dir + "/.REPORT.ASC.";
      if (way.environment.empty()) {
        // create UNNAMED 0600, fsync UNNAMED, link UNNAMED TEMP,
        // rename TEMP TABLE, fsync DIR: no name before the table is whole.
        ASSERT_EQ(lines.size(), 5u);
        const std::string unnamed = dir + "/(unnamed)";
        EXPECT_EQ(lines[0], "create " + unnamed + " 0600");
        EXPECT_EQ(lines[1], "fsync " + unnamed);
        const std::string link = "link " + unnamed + " " + prefix;
        ASSERT_EQ(lines[2].compare(0, link.size(), link), 0);
        const std::string temp = lines[2].substr(link.size() - prefix.size());
        EXPECT_EQ(lines[3], "rename " + temp + " " + dir + "/REPORT.ASC");
        EXPECT_EQ(lines[4], "fsync " + dir);
      } else {
        // create TEMP 0600, fsync TEMP, rename TEMP TABLE, fsync DIR.
        ASSERT_EQ(lines.size(), 4u);
        ASSERT_EQ(lines[0].compare(0, 7 + prefix.size(), "create " + prefix),
                  0);
        ASSERT_EQ(lines[0].substr(lines[0].size() - 5), " 0600");
        const std::string temp = lines[0].substr(7, lines[0].size() - 12);
        EXPECT_EQ(lines[1], "fsync " + temp);
        EXPECT_EQ(lines[2], "rename " + temp + " " + dir + "/REPORT.ASC");
        EXPECT_EQ(lines[3], "fsync " + dir);
      }
    }
  }
}

// The program run on REPORT in the scratch directory with the fault library
// and these settings of it.
Outcome run_with_faults(const Program& p, const Scratch& s,
                        const std::vector<std::string>& environment) {
  Options options;
  options.preload = FAULTS_PATH;
  options.environment = environment;
  return run_program::run(p.path, {"REPORT"}, s.path(), options);
}

TEST_P(ProgramRun, ALinkTheKernelWillNotFollowIsNotReplaced) {
  SKIP_FOR_WINDOWS_PROGRAMS("a rule for symbolic links on POSIX hosts");
  // The fault library refuses to open the link as the kernel refuses a link
  // it protects; code that followed links itself would still reach the
  // table behind it.
  const Program& p = GetParam();
  Scratch s;
  s.put("REPORT." + p.extension, p.table);
  s.put("real.ASC", kEarlierTable);
  s.put_link("REPORT.ASC", "real.ASC");
  Outcome o = run_with_faults(p, s, {"REFUSE_OPEN_OF=REPORT.ASC"});
  EXPECT_EQ(o.status, 3) << how(o);
  s.expect_kept({});
}

TEST_P(ProgramRun, AFileAnotherRunPutsWhereALinkToNoFileLedIsKept) {
  SKIP_FOR_WINDOWS_PROGRAMS("a rule for symbolic links on POSIX hosts");
  // The kernel creates made.ASC through the link; the fault library then
  // renames another file over it, as another run's finished table. That
  // file is no longer the one the program made: it is replaced, never
  // removed.
  const Program& p = GetParam();
  Scratch s;
  s.put("REPORT." + p.extension, p.table);
  s.put_link("REPORT.ASC", "made.ASC");
  Outcome o = run_with_faults(p, s, {"REPLACE_CREATED=/made.ASC"});
  EXPECT_EQ(o.status, 0) << how(o);
  EXPECT_EQ(s.read("made.ASC"), p.table_out);
  s.expect_kept({"made.ASC"});
}

// Waits up to 10 s for the fault library's mark that a slow call has begun,
// and takes the mark away; false when it never came.
bool wait_for_mark(const std::string& mark) {
  struct stat st;
  for (int waited_ms = 0; stat(mark.c_str(), &st) != 0 && waited_ms < 10000;
       ++waited_ms) {
    usleep(1000);
  }
  bool seen = stat(mark.c_str(), &st) == 0;
  std::remove(mark.c_str());
  return seen;
}

// Starts the program on REPORT with every write to the new file slowed
// (the fault library finds it by `new_file`: "/(unnamed)" or
// "/.REPORT.ASC."), and waits until the first write is under way.
run_program::Child start_slow_write(const Program& p, const Scratch& s,
                                    const std::string& new_file, int write_ms,
                                    Options options = Options()) {
  const std::string mark = s.path() + ".writing";
  std::remove(mark.c_str());
  options.preload = FAULTS_PATH;
  std::string slow = new_file;
  if (slow == "/(unnamed)") slow = fs::canonical(s.path()).string() + slow;
  options.environment.push_back("SLOW_WRITE_OF=" + slow);
  options.environment.push_back("SLOW_WRITE_MS=" + std::to_string(write_ms));
  options.environment.push_back("SLOW_MARK=" + mark);
  run_program::Child child =
      run_program::start(p.path, {"REPORT"}, s.path(), options);
  EXPECT_TRUE(wait_for_mark(mark)) << "no slow write seen";
  return child;
}

// Every signal that ends a run while it writes, but SIGKILL.
const int kStopSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT,
                            SIGPIPE, SIGALRM,   SIGUSR1, SIGUSR2,
                            SIGXCPU, SIGVTALRM, SIGPROF};

TEST_P(ProgramRun, AStopSignalDuringTheWriteLeavesNoNewFile) {
  SKIP_FOR_WINDOWS_PROGRAMS("signals of POSIX hosts");
  const Program& p = GetParam();
  for (const NewFileWay& way : kNewFileWays) {
    for (bool through_link : {false, true}) {
      for (int signal_number : kStopSignals) {
        SCOPED_TRACE(std::string(way.name) + ", signal " +
                     std::to_string(signal_number) +
                     (through_link ? ", the table a link to no file" : ""));
        Scratch s;
        s.put("REPORT." + p.extension, p.table);
        // Through a link to no file the kernel creates real.ASC, empty,
        // before the write; it goes with the new file.
        if (through_link) {
          s.put_link("REPORT.ASC", "real.ASC");
        } else {
          s.put("REPORT.ASC", kEarlierTable);
        }
        Options options;
        options.environment = way.environment;
        std::string new_file = way.new_file;
        if (through_link && new_file == "/.REPORT.ASC.") {
          new_file = "/.real.ASC.";
        }
        run_program::Child child =
            start_slow_write(p, s, new_file, 20000, options);
        if (through_link) {
          // No other user may open it meanwhile.
          struct stat st;
          EXPECT_EQ(lstat(s.at("real.ASC").c_str(), &st), 0);
          EXPECT_EQ(st.st_mode & 07777, 0600u);
        }
        kill(child.pid, signal_number);
        Outcome o = run_program::finish(child);
        EXPECT_EQ(o.status, 1000 + signal_number) << how(o);
        s.expect_kept({});
      }
    }
  }
}

// Whether the file system of `dir` makes files without a name.
bool makes_unnamed_files(const std::string& dir) {
  int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

TEST_P(ProgramRun, AKilledRunLeavesNoNameWhereNewFilesAreUnnamed) {
  SKIP_FOR_WINDOWS_PROGRAMS("signals of POSIX hosts");
  const Program& p = GetParam();
  for (bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "with an earlier table" : "without a table");
    Scratch s;
    if (!makes_unnamed_files(s.path())) {
      GTEST_SKIP() << "the file system of " << s.path()
                   << " makes no unnamed files (O_TMPFILE): a killed run "
                      "leaves its hidden file there";
    }
    s.put("REPORT." + p.extension, p.table);
    if (earlier) s.put("REPORT.ASC", kEarlierTable);
    run_program::Child child = start_slow_write(p, s, "/(unnamed)", 20000);
    kill(child.pid, SIGKILL);
    Outcome o = run_program::finish(child);
    EXPECT_EQ(o.status, 1000 + SIGKILL) << how(o);
    s.expect_kept({});
  }
}

TEST_P(ProgramRun, AStopSignalAfterTheRenameKeepsTheTable) {
  SKIP_FOR_WINDOWS_PROGRAMS("signals of POSIX hosts");
  // SIGTERM while the directory is flushed: the table is in place, also
  // where it was made through a link to no file, and stays.
  const Program& p = GetParam();
  for (bool through_link : {false, true}) {
    SCOPED_TRACE(through_link ? "the table a link to no file" : "a new table");
    Scratch s;
    s.put("REPORT." + p.extension, p.table);
    if (through_link) s.put_link("REPORT.ASC", "real.ASC");
    const std::string table = through_link ? "real.ASC" : "REPORT.ASC";
    const std::string mark = s.path() + ".flushing";
    Options options;
    options.preload = FAULTS_PATH;
    options.environment = {"SLOW_FSYNC_OF=" + fs::canonical(s.path()).string(),
                           "SLOW_FSYNC_MS=20000", "SLOW_MARK=" + mark};
    run_program::Child child =
        run_program::start(p.path, {"REPORT"}, s.path(), options);
    ASSERT_TRUE(wait_for_mark(mark)) << "no flush of the directory seen";
    kill(child.pid, SIGTERM);
    Outcome o = run_program::finish(child);
    EXPECT_EQ(o.status, 1000 + SIGTERM) << how(o);
    EXPECT_EQ(s.read(table), p.table_out);
    s.expect_kept({table});
  }
}

TEST_P(ProgramRun, AStopSignalIgnoredAtTheStartStaysIgnored) {
  SKIP_FOR_WINDOWS_PROGRAMS("signals of POSIX hosts");
  const Program& p = GetParam();
  struct {
    const char* name;
    int signal_number;
    // Sent during a slow write; else the fault library sends it as soon as
    // the program sets a handler of its own for it.
    bool during_write;
  } const cases[] = {
      {"SIGHUP under nohup, during the write", SIGHUP, true},
      {"SIGINT in a background job, during the write", SIGINT, true},
      {"SIGQUIT ignored, during the write", SIGQUIT, true},
      {"SIGUSR1 ignored, during the write", SIGUSR1, true},
      {"SIGHUP under nohup, as the handlers are set", SIGHUP, false},
      {"SIGPIPE ignored, as the handlers are set", SIGPIPE, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    s.put("REPORT." + p.extension, p.table);
    s.put("REPORT.ASC", kEarlierTable);
    Options options;
    options.ignored_signals = {c.signal_number};
    Outcome o;
    if (c.during_write) {
      run_program::Child child =
          start_slow_write(p, s, "/(unnamed)", 1500, options);
      kill(child.pid, c.signal_number);
      o = run_program::finish(child);
    } else {
      options.preload = FAULTS_PATH;
      options.environment = {"RAISE_ON_HANDLER=" +
                             std::to_string(c.signal_number)};
      o = run_program::run(p.path, {"REPORT"}, s.path(), options);
    }
    EXPECT_EQ(o.status, 0) << how(o);
    EXPECT_EQ(s.read("REPORT.ASC"), p.table_out);
    s.expect_kept({"REPORT.ASC"});
  }
}

// A DIF sheet of full rows whose texts and numbers are each longer than the
// runs a table copies from its input, so that its table is thousands of
// runs, more than one writev takes.
std::string dif_sheet_of_long_values() {
  const std::string digits(300, '4');
  const std::string letters(300, 'w');
  std::string text = "TABLE\r\n0,1\r\n\"" + letters + "\"\r\n";
  text += "VECTORS\r\n0," + std::to_string(asc::kMaxColumns) + "\r\n\"\"\r\n";
  text += "TUPLES\r\n0," + std::to_string(asc::kMaxDifDataLines + 1) +
          "\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n";
  for (int t = 0; t <= asc::kMaxDifDataLines; ++t) {
    text += "-1,0\r\nBOT\r\n1,0\r\n\"" + std::to_string(t) + letters + "\"\r\n";
    for (int c = 2; c <= asc::kMaxColumns; ++c) {
      text += "0," + std::to_string(t * 100 + c) + digits + "\r\nV\r\n";
    }
  }
  return text + "-1,0\r\nEOD\r\n";
}

TEST_P(ProgramRun, ShortWritesGiveTheWholeTable) {
  SKIP_FOR_WINDOWS_PROGRAMS("the writes cut short are those of Linux");
  const Program& p = GetParam();
  // SYLK values are cut to 21 characters: its table is the program's own
  // bytes alone.
  const std::string input =
      p.extension == "dif" ? dif_sheet_of_long_values() : p.sheet(0);
  const std::string expected = single_run_table(p, input);
  EXPECT_EQ(asc_shape_error(expected, p.max_data_lines, true), "");
  if (p.extension == "dif") {
    EXPECT_GT(expected.size(), 750000u) << "every long value in the table";
  }
  // Cut within the program's own bytes and within long runs of the input.
  for (const char* most : {"7", "4099"}) {
    SCOPED_TRACE(std::string("at most ") + most + " bytes a write");
    Scratch s;
    s.put("REPORT." + p.extension, input);
    Options options;
    options.preload = FAULTS_PATH;
    options.environment = {std::string("SHORT_WRITE=") + most};
    // A write that goes round in circles ends at once.
    options.file_size_limit = static_cast<long long>(2 * expected.size());
    Outcome o = run_program::run(p.path, {"REPORT"}, s.path(), options);
    EXPECT_EQ(o.status, 0) << how(o);
    EXPECT_TRUE(s.read("REPORT.ASC") == expected) << "the table differs";
    s.expect_kept({"REPORT.ASC"});
  }
}
#endif

TEST_P(ProgramRun, ValuesOfAnyLengthConvertInBoundedMemory) {
  const Program& p = GetParam();
  if (p.extension != "dif") {
    GTEST_SKIP() << "SYLK values are cut or rounded to 21 characters";
  }
  Options options;
#ifndef ASC_SANITIZE
  options.data_limit = 32 << 20;
#endif
  // Each value is longer than the memory the program may take.
  const std::string digits((64u << 20) + 1, '7');
  const std::string letters((64u << 20) + 1, 'x');
  // Values whose bytes change as they are written: group separators that
  // are dropped, and quotes, doubled or not, that become apostrophes.
  std::string grouped = "1";
  std::string grouped_out = "1";
  std::string quoted;
  std::string quoted_out;
  while (grouped.size() < (64u << 20)) {
    grouped += ",234";
    grouped_out += "234";
    quoted += "He said \"\"hi\"\" \"";
    quoted_out += "He said 'hi' '";
  }
  const std::string head =
      "TABLE\r\n0,1\r\n\"T\"\r\nVECTORS\r\n0,2\r\n\"\"\r\n"
      "TUPLES\r\n0,2\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n";
  struct {
    const char* name;
    std::string input;
    std::string output;
  } const cases[] = {
      {"one long number line",
       head + "-1,0\r\nBOT\r\n1,0\r\n\"A\"\r\n1,0\r\n\"B\"\r\n" +
           "-1,0\r\nBOT\r\n1,0\r\n\"r\"\r\n0," + digits +
           "\r\nV\r\n-1,0\r\nEOD\r\n",
       "\"T\",\r\n\"B\"\r\n\"r\"," + digits + "\r\n\x1a"},
      {"one long string in the first row",
       head + "-1,0\r\nBOT\r\n1,0\r\n\"A\"\r\n1,0\r\n\"" + letters +
           "\"\r\n-1,0\r\nEOD\r\n",
       "\"T\",\r\n\"" + letters + "\"\r\n\x1a"},
      {"one long number line of groups",
       head + "-1,0\r\nBOT\r\n1,0\r\n\"A\"\r\n1,0\r\n\"B\"\r\n" +
           "-1,0\r\nBOT\r\n1,0\r\n\"r\"\r\n0," + grouped +
           "\r\nV\r\n-1,0\r\nEOD\r\n",
       "\"T\",\r\n\"B\"\r\n\"r\"," + grouped_out + "\r\n\x1a"},
      {"one long string full of quotes in the first row",
       head + "-1,0\r\nBOT\r\n1,0\r\n\"A\"\r\n1,0\r\n\"" + quoted +
           "\"\r\n-1,0\r\nEOD\r\n",
       "\"T\",\r\n\"" + quoted_out + "\"\r\n\x1a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    s.put("LONG.dif", c.input);
    Outcome o = run_program::run(p.path, {"LONG"}, s.path(), options);
    EXPECT_EQ(o.status, 0) << how(o);
    EXPECT_TRUE(s.read("LONG.ASC") == c.output) << "the table differs";
    s.expect_kept({"LONG.ASC"});
  }
  // The same string with accented letters, told of and in a code page: the
  // count of its lines and its losses, and the cut of incomplete characters
  // of a UTF-8 table, read the changed run a part at a time too.
  std::string accented;
  std::string accented_utf8;
  std::string accented_850;
  while (accented.size() < (64u << 20)) {
    accented += "Caf\u00e9 \"\"cr\u00e8me\"\" ";
    accented_utf8 += "Caf\u00e9 'cr\u00e8me' ";
    accented_850 += "Caf\x82 'cr\x8ame' ";
  }
  const std::string input = head + "-1,0\r\nBOT\r\n1,0\r\n\"A\"\r\n1,0\r\n\"" +
                            accented + "\"\r\n-1,0\r\nEOD\r\n";
  struct {
    std::vector<std::string> args;
    std::string value;
  } const runs[] = {
      {{"-v", "LONG"}, accented_utf8},
      {{"-v", "--code-page=utf-8", "LONG"}, accented_utf8},
      {{"-v", "--code-page=850", "LONG"}, accented_850},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.args[1]);
    // On Windows a recoded input stays in the program's own memory.
    bool recoded = run.args[1].rfind("--code-page", 0) == 0;
    if (windows_programs() && recoded) continue;
    Scratch s;
    s.put("LONG.dif", input);
    Outcome o = run_program::run(p.path, run.args, s.path(), options);
    EXPECT_EQ(o.status, 0) << how(o);
    std::string told = o.err;
    told.erase(std::remove(told.begin(), told.end(), '\r'), told.end());
    EXPECT_EQ(told,
              "LONG.dif: converted into LONG.ASC: a title line and a label "
              "line\n");
    EXPECT_TRUE(s.read("LONG.ASC") == "\"T\",\r\n\"" + run.value + "\"\r\n\x1a")
        << "the table differs";
  }
}

// A DIF sheet of two columns whose label row holds one long string of
// `letter` (its bytes in the input's character set) and whose tuples each
// hold a name with accented letters, `name`, padded with tuples to at least
// `min_size` bytes: the table is as large as the long string, and the input
// larger than the memory the program may take.
std::string dif_of_accented_letters(const std::string& letter,
                                    const std::string& name,
                                    std::size_t long_string,
                                    std::size_t min_size) {
  std::string labels = "-1,0\r\nBOT\r\n1,0\r\n\"A\"\r\n1,0\r\n\"";
  labels.reserve(long_string + 64);
  while (labels.size() < long_string) labels += letter;
  labels += "\"\r\n";
  const std::string tuple =
      "-1,0\r\nBOT\r\n1,0\r\n\"" + name + "\"\r\n0,1\r\nV\r\n";
  std::string tuples;
  tuples.reserve(min_size - long_string + 1024);
  int count = 1;
  for (; labels.size() + tuples.size() < min_size; ++count) tuples += tuple;
  return "TABLE\r\n0,1\r\n\"" + name +
         "\"\r\nVECTORS\r\n0,2\r\n\"\"\r\nTUPLES\r\n0," +
         std::to_string(count) + "\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n" +
         labels + tuples + "-1,0\r\nEOD\r\n";
}

TEST(CodePages, LargeInputsConvertInBoundedMemory) {
  // The recoded input and the UTF-8 table's cut of incomplete characters
  // take no more of the program's own memory than this, whatever the size.
  const Program p = programs()[1];
  Options limited;
#ifndef ASC_SANITIZE
  if (!windows_programs()) limited.data_limit = 32 << 20;
#endif
  const std::size_t size = 64u << 20;
  const std::string utf8 = dif_of_accented_letters(
      "\u00e9", "M\u00fcller \u00e9t\u00e9", 40u << 20, size);
  const std::string cp1252 =
      dif_of_accented_letters("\xe9", "M\xfcller \xe9t\xe9", 40u << 20, size);
  struct {
    const char* name;
    const std::string& input;
    const char* code_page;
    std::string in_table;  // the tuples' name as the table holds it
  } const cases[] = {
      {"UTF-8 into 850", utf8, "--code-page=850", "M\x81ller \x82t\x82"},
      {"UTF-8 into UTF-8", utf8, "--code-page=utf-8",
       "M\u00fcller \u00e9t\u00e9"},
      {"Windows-1252 into UTF-8", cp1252, "--code-page=utf-8",
       "M\u00fcller \u00e9t\u00e9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    s.put("BIG.dif", c.input);
    Outcome o = run_program::run(p.path, {c.code_page, "BIG"}, s.path());
    ASSERT_EQ(o.status, 0) << how(o);
    const std::string expected = s.read("BIG.ASC");
    EXPECT_GT(expected.size(), 16u << 20) << "the long string in the table";
    EXPECT_NE(expected.find("\r\n\"" + c.in_table + "\",1\r\n"),
              std::string::npos);
    ASSERT_EQ(std::remove(s.at("BIG.ASC").c_str()), 0);
    o = run_program::run(p.path, {c.code_page, "BIG"}, s.path(), limited);
    EXPECT_EQ(o.status, 0) << how(o);
    EXPECT_TRUE(s.read("BIG.ASC") == expected) << "the table differs";
    s.expect_kept({"BIG.ASC"});
  }
}

TEST_P(ProgramRun, ManyConversionsOfOneBaseAtOnce) {
  const Program& p = GetParam();
  const std::string sheet = p.sheet(0);
  const std::string expected = single_run_table(p, sheet);
  Scratch s;
  s.put("SHEET." + p.extension, sheet);
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  Options options;
  options.gate_read = gate[0];
  options.gate_write = gate[1];
  std::vector<run_program::Child> children;
  for (int i = 0; i < 32; ++i) {
    children.push_back(
        run_program::start(p.path, {"SHEET"}, s.path(), options));
  }
  close(gate[1]);  // every child starts now
  close(gate[0]);
  for (run_program::Child& child : children) {
    Outcome o = run_program::finish(child);
    EXPECT_EQ(o.status, 0) << how(o);
    EXPECT_EQ(o.out + o.err, "");
  }
  EXPECT_EQ(s.read("SHEET.ASC"), expected);
  s.expect_kept({"SHEET.ASC"});
}

TEST_P(ProgramRun, SixteenMebibyteInputConvertsLikeItsTable) {
  const Program& p = GetParam();
  const std::string small = p.sheet(0);
  const std::string large = p.sheet(16u << 20);
  ASSERT_GE(large.size(), 16u << 20);
  const std::string expected = single_run_table(p, small);
  EXPECT_EQ(asc_shape_error(expected, p.max_data_lines, true), "");
  EXPECT_GT(expected.size(), 10000u) << "a full table of 51 columns";
  Scratch s;
  s.put("SHEET." + p.extension, large);
  Outcome o = run_program::run(p.path, {"SHEET"}, s.path());
  EXPECT_EQ(o.status, 0) << how(o);
  EXPECT_EQ(o.out + o.err, "");
  EXPECT_EQ(s.read("SHEET.ASC"), expected);
  s.expect_kept({"SHEET.ASC"});
}

TEST_P(ProgramRun, AnInputOfAnySizeConverts) {
  const Program& p = GetParam();
  // The table, then zero bytes up to the size, kept sparse on disk. A size
  // beyond 32 bits shows a size cut to its low word; it is only tried where
  // the converter stops at its end record, since dif2asc looks at every byte
  // up to the end of the file. The input is not copied into the program's
  // own memory, which is held to less than any of these sizes (but for the
  // sanitizers, whose runtimes need far more, and for the Windows programs,
  // where the limit would hold wine's memory too: wine then fails in its own
  // calls, now and then, as the program ends).
  Options options;
#ifndef ASC_SANITIZE
  if (!windows_programs()) options.data_limit = 32 << 20;
#endif
  struct {
    const char* name;
    std::uint64_t size;
    bool only_if_it_stops_at_end;
  } const cases[] = {
      {"above 64 MiB", (64u << 20) + 1, false},
      {"above 4 GiB", (std::uint64_t{1} << 32) + 1, true},
  };
  for (const auto& c : cases) {
    if (c.only_if_it_stops_at_end && !p.stops_at_end_record) continue;
    SCOPED_TRACE(c.name);
    Scratch s;
    s.put_sparse("BIG." + p.extension, p.table, c.size);
    Outcome o = run_program::run(p.path, {"BIG"}, s.path(), options);
    EXPECT_EQ(o.status, 0) << how(o);
    EXPECT_EQ(o.out + o.err, "");
    EXPECT_EQ(s.read("BIG.ASC"), p.table_out);
    s.expect_kept({"BIG.ASC"});
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramRun, testing::ValuesIn(programs()),
                         [](const testing::TestParamInfo<Program>& info) {
                           return info.param.name;
                         });

}  // namespace
