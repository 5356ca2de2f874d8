// The file services on a POSIX host.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/platform.h"

namespace platform {
namespace {

// The directory part of a path ("." when there is none) and the name in it.
void split_path(const std::string& path, std::string* dir, std::string* file) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    *dir = ".";
    *file = path;
  } else {
    *dir = slash == 0 ? "/" : path.substr(0, slash);
    *file = path.substr(slash + 1);
  }
}

bool same_ignoring_case(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// The one entry of the path's directory whose name matches the path's name
// ignoring ASCII letter case; empty when there is none or more than one.
std::string find_any_case(const std::string& path) {
  std::string dir, file;
  split_path(path, &dir, &file);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return std::string();
  std::string found;
  int matches = 0;
  while (const dirent* entry = readdir(d)) {
    if (same_ignoring_case(file, entry->d_name)) {
      ++matches;
      found = entry->d_name;
    }
  }
  closedir(d);
  if (matches != 1) return std::string();
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? found : path.substr(0, slash + 1) + found;
}

int open_for_reading(const std::string& path) {
  // O_NONBLOCK keeps a FIFO from holding the open; it is refused as not a
  // regular file.
  return open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// ---------------------------------------------------------------------------
// A mapped input cut short by another process: touching a page beyond its
// new end raises SIGBUS inside whoever reads the bytes. The handler ends the
// process with the status asked for, for faults inside the mapping only;
// any other SIGBUS gets the default action (the handler is reset on entry and
// the fault repeats). Signal handlers reach no state but globals.

struct MappedInput {
  const char* begin = nullptr;
  std::size_t size = 0;
  int status_if_cut = 1;
  struct sigaction previous;
};
MappedInput mapped_input;

void remove_pending_table();

void on_bus_error(int, siginfo_t* info, void*) {
  const char* at = static_cast<const char*>(info->si_addr);
  if (at >= mapped_input.begin && at < mapped_input.begin + mapped_input.size) {
    remove_pending_table();
    _exit(mapped_input.status_if_cut);
  }
}

void guard_mapping(const char* begin, std::size_t size, int status_if_cut) {
  mapped_input.begin = begin;
  mapped_input.size = size;
  mapped_input.status_if_cut = status_if_cut;
  struct sigaction action = {};
  action.sa_sigaction = on_bus_error;
  action.sa_flags = SA_SIGINFO | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &mapped_input.previous);
}

void unguard_mapping() {
  sigaction(SIGBUS, &mapped_input.previous, nullptr);
  mapped_input.begin = nullptr;
  mapped_input.size = 0;
}

// Reads `size` bytes from a file just opened; false when it ends early or
// fails.
bool read_whole(int fd, char* to, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, to + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Writing

// The new files a write has begun, for the signal handlers to remove, in
// their directory: the hidden file being written, and the file a link to no
// file had the kernel create under the link's target name. Each name's flag
// is set once the name is in place.
struct PendingTable {
  volatile sig_atomic_t armed = 0;
  volatile sig_atomic_t created_armed = 0;
  int dir_fd = -1;
  char name[NAME_MAX + 1] = {};
  char created[NAME_MAX + 1] = {};
};
PendingTable pending_table;

// Safe inside a signal handler: a system call or two on prepared state.
void remove_pending_table() {
  if (pending_table.armed) {
    unlinkat(pending_table.dir_fd, pending_table.name, 0);
    pending_table.armed = 0;
  }
  if (pending_table.created_armed) {
    unlinkat(pending_table.dir_fd, pending_table.created, 0);
    pending_table.created_armed = 0;
  }
}

// A signal that ends the process while a new file exists: the file goes,
// then the signal ends the process as it would have (the handler was reset
// on entry, and the signal is raised again for when it returns).
void on_stop_signal(int signal_number) {
  remove_pending_table();
  raise(signal_number);
}

// Every signal whose default action ends the process and that another
// process or the terminal may send; SIGKILL cannot be caught (an unnamed new
// file leaves nothing after it), and the faults a program makes itself
// (SIGSEGV, SIGBUS) are not stops.
constexpr int kStopSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT,
                                SIGPIPE, SIGALRM,   SIGUSR1, SIGUSR2,
                                SIGXCPU, SIGVTALRM, SIGPROF};

// The stop signals' handlers while a write runs. A signal the process was
// started with ignored (SIGHUP under nohup, SIGINT in a background job) is
// left alone, never given the handler even for a moment: one that came
// then would end the run.
class StopSignalGuard {
 public:
  StopSignalGuard() {
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    action.sa_flags = SA_RESETHAND;
    // One handler at a time: another stop signal waits for it.
    sigemptyset(&action.sa_mask);
    for (int signal_number : kStopSignals) {
      sigaddset(&action.sa_mask, signal_number);
    }
    for (std::size_t i = 0; i < kCount; ++i) {
      installed_[i] = sigaction(kStopSignals[i], nullptr, &previous_[i]) == 0 &&
                      previous_[i].sa_handler != SIG_IGN &&
                      sigaction(kStopSignals[i], &action, nullptr) == 0;
    }
  }
  StopSignalGuard(const StopSignalGuard&) = delete;
  StopSignalGuard& operator=(const StopSignalGuard&) = delete;
  ~StopSignalGuard() {
    for (std::size_t i = 0; i < kCount; ++i) {
      if (installed_[i]) sigaction(kStopSignals[i], &previous_[i], nullptr);
    }
  }

 private:
  static constexpr std::size_t kCount = sizeof kStopSignals / sizeof(int);
  struct sigaction previous_[kCount];
  bool installed_[kCount] = {};
};

// Holds back the stop signals while the new file and the record of it for
// their handler change together.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : kStopSignals) sigaddset(&set, signal_number);
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  // Gives up the descriptor without closing it.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes it, reporting whether that went well.
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where a table goes: the directory it lies in, open, and its name there.
struct Destination {
  Fd dir;
  std::string file;
  bool replaces = false;  // a file of that name is there
  bool created = false;   // made empty just now, through a link to no file
  struct stat replaced = {};
};

// The path the kernel reached when it opened `fd`, from the process's own
// view of its descriptors; empty when the host does not show it.
std::string opened_path(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  std::vector<char> path(PATH_MAX + 1);
  ssize_t n = readlink(link, path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) == path.size() || path[0] != '/') {
    return std::string();
  }
  return std::string(path.data(), static_cast<std::size_t>(n));
}

// A directory opened only to make, rename and remove names in it: that needs
// no right to read it, only to search it, as a drop box allows.
#ifdef O_PATH
constexpr int kDirectoryOnly = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirectoryOnly = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Opens the directory part of `path` and names the file in it.
bool open_directory_of(const std::string& path, Destination* to) {
  std::string dir;
  split_path(path, &dir, &to->file);
  to->dir.reset(open(dir.c_str(), kDirectoryOnly));
  return to->dir.get() >= 0 && !to->file.empty();
}

// Finds the directory entry of `file`, which the kernel reached through the
// link `name`, by reading the links one by one, each from the directory it
// lies in: for where the host shows no path of an open file, or where that
// path is too long to show. The entry found is the file's only if it is that
// very file.
bool follow_links_to(const std::string& name, const struct stat& file,
                     Destination* to) {
  constexpr int kMostLinks = 40;  // as many as the kernel follows
  std::string dir, entry;
  split_path(name, &dir, &entry);
  Fd at(open(dir.c_str(), kDirectoryOnly));
  std::vector<char> target(PATH_MAX + 1);
  for (int hop = 0; hop < kMostLinks && at.get() >= 0; ++hop) {
    struct stat st;
    if (entry.empty() ||
        fstatat(at.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return false;
    }
    if (same_file(st, file)) {
      to->dir.reset(at.release());
      to->file = entry;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) return false;
    ssize_t n =
        readlinkat(at.get(), entry.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) == target.size()) return false;
    std::string next(target.data(), static_cast<std::size_t>(n));
    split_path(next, &dir, &entry);
    at.reset(openat(next[0] == '/' ? AT_FDCWD : at.get(), dir.c_str(),
                    kDirectoryOnly));
  }
  return false;
}

// Opens `name` as the kernel opens it for this user, without touching what
// it leads to (no device is opened, no pipe waited on), and finds where the
// table goes. A link to no file has the kernel create the file it names.
// `*replaced_meanwhile` tells that the file found was replaced by another
// while it was looked at (another run writing the same table, say).
Result look_for_destination(const std::string& name, const struct stat& input,
                            Destination* to, bool* replaced_meanwhile) {
#ifdef O_PATH
  const int kLookOnly = O_PATH;
#else
  const int kLookOnly = O_RDONLY | O_NONBLOCK | O_NOCTTY;
#endif
  struct stat named;
  Fd found(open(name.c_str(), kLookOnly | O_CLOEXEC));
  if (found.get() < 0) {
    if (errno != ENOENT || lstat(name.c_str(), &named) != 0) {
      // No such name: a new table, in a directory that must be there. Any
      // other refusal of the kernel is final.
      bool none = errno == ENOENT;
      return none && open_directory_of(name, to) ? Result::kDone
                                                 : Result::kNotWritten;
    }
    if (!S_ISLNK(named.st_mode)) {
      // Not there a moment ago, there now: made meanwhile.
      *replaced_meanwhile = true;
      return Result::kNotWritten;
    }
    found.reset(open(name.c_str(),
                     O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                     0600));
    if (found.get() < 0) return Result::kNotWritten;
    to->created = true;
  }
  struct stat st;
  if (fstat(found.get(), &st) != 0) return Result::kNotWritten;
  // Only a regular file is a table; the input is never its own table.
  if (!S_ISREG(st.st_mode) || same_file(st, input)) return Result::kNotWritten;
  // The kernel's answer to whether this user may write it.
  if (!to->created) {
    Fd writable(
        open(name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat again;
    if (writable.get() < 0 || fstat(writable.get(), &again) != 0) {
      return Result::kNotWritten;
    }
    if (!same_file(again, st)) {
      *replaced_meanwhile = true;
      return Result::kNotWritten;
    }
  }
  // A name that is no link lies where it says; through links, where the
  // kernel found it. Either way the directory must still hold that file;
  // when it holds another (say, another run's table renamed over the one
  // just created), that is looked at afresh, and never removed.
  bool is_link = lstat(name.c_str(), &named) == 0 && S_ISLNK(named.st_mode);
  std::string path = is_link ? opened_path(found.get()) : name;
  if (path.empty() || !open_directory_of(path, to)) {
    // The host shows no path of the file, or one too long to use.
    if (!is_link || !follow_links_to(name, st, to)) return Result::kNotWritten;
  }
  struct stat there;
  if (fstatat(to->dir.get(), to->file.c_str(), &there, AT_SYMLINK_NOFOLLOW) !=
          0 ||
      !same_file(there, st)) {
    *replaced_meanwhile = true;
    return Result::kNotWritten;
  }
  if (to->created) {
    // The file made through the link is the write's own from here on: it
    // goes with the hidden file, whichever step then fails.
    pending_table.dir_fd = to->dir.get();
    std::snprintf(pending_table.created, sizeof pending_table.created, "%s",
                  to->file.c_str());
    pending_table.created_armed = 1;
  }
  to->replaces = true;
  to->replaced = st;
  return Result::kDone;
}

// The same, looked at again while another keeps replacing the file.
Result find_destination(const std::string& name, const struct stat& input,
                        Destination* to) {
  constexpr int kLooks = 100;
  Result result = Result::kNotWritten;
  for (int look = 0; look < kLooks; ++look) {
    to->dir.reset();
    to->file.clear();
    to->replaces = to->created = false;
    bool replaced_meanwhile = false;
    result = look_for_destination(name, input, to, &replaced_meanwhile);
    if (!replaced_meanwhile) break;
  }
  return result;
}

// A name for the new file, beside the one it will replace. Hidden, so that a
// directory listing taken meanwhile shows no half-written table; the name it
// stands for is cut where the whole would pass the directory's length limit.
std::string temp_name(int dir_fd, const std::string& file, unsigned attempt) {
  unsigned long stamp =
      static_cast<unsigned long>(
          std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<unsigned long>(getpid()) << 16) ^ attempt;
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%08lx", stamp & 0xFFFFFFFFul);
  long limit = fpathconf(dir_fd, _PC_NAME_MAX);
  if (limit <= 0 || limit > NAME_MAX) limit = NAME_MAX;
  std::size_t room = static_cast<std::size_t>(limit) - 1 - std::strlen(suffix);
  return "." + file.substr(0, room) + suffix;
}

// Creates the new file in the destination's directory, readable and writable
// by its owner alone, under a hidden name, and makes it the pending file the
// signals remove.
int create_beside(const Destination& to) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string temp = temp_name(to.dir.get(), to.file, attempt);
    SignalsHeld held;
    int fd = openat(to.dir.get(), temp.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      pending_table.dir_fd = to.dir.get();
      std::snprintf(pending_table.name, sizeof pending_table.name, "%s",
                    temp.c_str());
      pending_table.armed = 1;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Creates the new file without a name, in the destination's directory,
// readable and writable by its owner alone: no one sees it, and nothing of
// it is left when the process dies before it is named. -1 where the file
// system makes no such files.
int create_unnamed(const Destination& to) {
#ifdef O_TMPFILE
  return openat(to.dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
  static_cast<void>(to);
  return -1;
#endif
}

// Gives the unnamed file `fd` a hidden name beside the table and makes it
// the pending file. False where it cannot be named: the host shows no
// /proc, or refuses the link.
bool name_unnamed(int fd, const Destination& to) {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string temp = temp_name(to.dir.get(), to.file, attempt);
    SignalsHeld held;
    if (linkat(AT_FDCWD, self, to.dir.get(), temp.c_str(), AT_SYMLINK_FOLLOW) ==
        0) {
      pending_table.dir_fd = to.dir.get();
      std::snprintf(pending_table.name, sizeof pending_table.name, "%s",
                    temp.c_str());
      pending_table.armed = 1;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Removes, when it goes, whatever new file a write left pending: a write
// that ends early for want of memory leaves nothing either.
class PendingFiles {
 public:
  PendingFiles() = default;
  PendingFiles(const PendingFiles&) = delete;
  PendingFiles& operator=(const PendingFiles&) = delete;
  ~PendingFiles() {
    SignalsHeld held;
    remove_pending_table();
  }
};

// Gives the new file its final rights: the owner and group of the table it
// replaces where the process may set them (a change it may not make is no
// failure), then the mode, last, so that the file is private until then.
bool give_rights(int fd, const Destination& to) {
  if (!to.replaces || to.created) {
    mode_t mask = umask(0);
    umask(mask);
    return fchmod(fd, 0666 & ~mask) == 0;
  }
  const struct stat& replaced = to.replaced;
  struct stat now;
  if (fstat(fd, &now) != 0) return false;
  if (now.st_uid != replaced.st_uid || now.st_gid != replaced.st_gid) {
    if (fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
      // Not allowed: the group alone may still be one of the user's.
      (void)!fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
    }
  }
  return fchmod(fd, replaced.st_mode & 0777) == 0;
}

// Writes the runs in order, as many as one call takes at a time.
bool write_batch(int fd, const std::vector<std::string_view>& runs) {
  // Each call moves at most this many bytes: the kernel moves no more.
  constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;
  std::size_t run = 0, offset = 0;
  std::vector<iovec> batch;
  while (run < runs.size()) {
    batch.clear();
    std::size_t total = 0;
    for (std::size_t r = run, o = offset;
         r < runs.size() && batch.size() < IOV_MAX && total < kMostAtOnce;
         ++r, o = 0) {
      std::size_t length = std::min(runs[r].size() - o, kMostAtOnce - total);
      if (length == 0) continue;
      batch.push_back({const_cast<char*>(runs[r].data() + o), length});
      total += length;
    }
    if (batch.empty()) break;
    ssize_t n = writev(fd, batch.data(), static_cast<int>(batch.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // Steps past what was written.
    std::size_t done = static_cast<std::size_t>(n);
    while (run < runs.size() && done >= runs[run].size() - offset) {
      done -= runs[run].size() - offset;
      ++run;
      offset = 0;
    }
    offset += done;
  }
  return true;
}

// Writes the runs of every batch in order, from the first.
bool write_runs(int fd, const RunBatches& batches) {
  batches.rewind();
  while (const std::vector<std::string_view>* runs = batches.next()) {
    if (!write_batch(fd, *runs)) return false;
  }
  return true;
}

// The directory flushed to the disk, opened for reading to be flushed. A
// user who may not read it (a drop box) cannot flush it: the table is in
// place all the same, and the flush is left to the file system. A file
// system that cannot flush directories says so (EINVAL) and keeps its
// entries by its own rules.
bool flush_directory(int dir_fd) {
  Fd dir(openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return errno == EACCES;
  return fsync(dir.get()) == 0 || errno == EINVAL;
}

// Writes the table into the new file and gives it its final rights, all on
// the disk.
bool fill(int fd, const RunBatches& runs, const Destination& to) {
  return write_runs(fd, runs) && give_rights(fd, to) && fsync(fd) == 0;
}

}  // namespace

static InputFile::Version version_of(const struct stat& st) {
  InputFile::Version v;
  v.volume = static_cast<std::uint64_t>(st.st_dev);
  v.file = static_cast<std::uint64_t>(st.st_ino);
  v.size = static_cast<std::uint64_t>(st.st_size);
  v.modified_ns =
      std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  v.changed_ns =
      std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  return v;
}

// ---------------------------------------------------------------------------

InputFile::~InputFile() { close(); }

void InputFile::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
  size_ = 0;
}

InputBytes::~InputBytes() { release(); }

void InputBytes::release() {
  if (mapped_) {
    munmap(const_cast<char*>(data_), size_);
    unguard_mapping();
  }
  buffer_.reset();
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
}

Result open_input(const std::string& name, InputFile* input) {
  input->close();
  if (name.empty()) return Result::kNoSuchFile;
  std::string path = name;
  int fd = open_for_reading(path);
  if (fd < 0 && errno == ENOENT) {
    path = find_any_case(name);
    if (path.empty()) return Result::kNoSuchFile;
    fd = open_for_reading(path);
  }
  if (fd < 0) {
    return errno == ENOENT ? Result::kNoSuchFile : Result::kUnreadable;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Result::kNotAFile;
  }
  input->handle_ = fd;
  input->size_ = static_cast<std::uint64_t>(st.st_size);
  input->version_ = version_of(st);
  return Result::kDone;
}

Result read_input(const InputFile& input, int status_if_cut,
                  InputBytes* bytes) {
  bytes->release();
  if (input.size_ == 0) return Result::kDone;
  if (input.size_ > std::numeric_limits<std::size_t>::max()) {
    return Result::kUnreadable;
  }
  int fd = static_cast<int>(input.handle_);
  std::size_t size = static_cast<std::size_t>(input.size_);
  // Mapped, the bytes cost no private memory whatever the size; files that
  // cannot be mapped (of some special file systems) are read instead.
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map != MAP_FAILED) {
    bytes->data_ = static_cast<const char*>(map);
    bytes->size_ = size;
    bytes->mapped_ = true;
    guard_mapping(bytes->data_, size, status_if_cut);
    return Result::kDone;
  }
  bytes->buffer_.reset(new char[size]);
  if (!read_whole(fd, bytes->buffer_.get(), size)) {
    bytes->release();
    return Result::kUnreadable;
  }
  bytes->data_ = bytes->buffer_.get();
  bytes->size_ = size;
  return Result::kDone;
}

Result check_input_unchanged(const InputFile& input) {
  struct stat st;
  if (fstat(static_cast<int>(input.handle_), &st) != 0) {
    return Result::kUnreadable;
  }
  return version_of(st) == input.version_ ? Result::kDone : Result::kUnreadable;
}

Result write_atomically(const std::string& name, const RunBatches& runs,
                        const InputFile& input) {
  // A file-size limit reached mid-write is then a failed write, reported as
  // such, instead of a signal that would leave the new file behind.
  signal(SIGXFSZ, SIG_IGN);
  struct stat input_st;
  if (fstat(static_cast<int>(input.handle_), &input_st) != 0) {
    return Result::kUnreadable;
  }
  // The handlers are in place before a file is made: a file the kernel
  // creates through a link to no file is as much the write's own as the
  // hidden one, and goes with it.
  Destination to;
  StopSignalGuard stop_signals;
  PendingFiles pending;
  {
    SignalsHeld held;
    Result found = find_destination(name, input_st, &to);
    if (found != Result::kDone) return found;
  }
  // The table is written unnamed where it can be, and named only once it is
  // whole and on the disk; else, or when it cannot be named, it is written
  // under its hidden name from the start.
  Fd fd(create_unnamed(to));
  bool ok = false;
  bool named = false;
  if (fd.get() >= 0) {
    ok = fill(fd.get(), runs, to) &&
         check_input_unchanged(input) == Result::kDone;
    named = ok && name_unnamed(fd.get(), to);
  }
  if (!named && (fd.get() < 0 || ok)) {
    fd.reset(create_beside(to));
    ok = fd.get() >= 0 && fill(fd.get(), runs, to);
  }
  ok = fd.close() && ok;
  // Runs of a mapped input written while it changed are of no one version;
  // a write that failed may have met the input cut short under it.
  Result result = Result::kNotWritten;
  if (check_input_unchanged(input) != Result::kDone) {
    ok = false;
    result = Result::kUnreadable;
  }
  {
    SignalsHeld held;
    if (ok) {
      ok = renameat(to.dir.get(), pending_table.name, to.dir.get(),
                    to.file.c_str()) == 0;
      // The created file's name is now the table's.
      if (ok) pending_table.armed = pending_table.created_armed = 0;
    }
    if (!ok) {
      remove_pending_table();
      return result;
    }
  }
  // The table is in place: a stop signal from here on leaves it.
  return flush_directory(to.dir.get()) ? Result::kDone : Result::kNotWritten;
}

ScratchFile::~ScratchFile() {
  if (view_ != nullptr) munmap(const_cast<char*>(view_), view_size_);
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool ScratchFile::open(const std::string& beside) {
#ifdef O_TMPFILE
  if (handle_ >= 0) return true;
  std::string dir, file;
  split_path(beside, &dir, &file);
  const char* temporary = std::getenv("TMPDIR");
  for (const char* in :
       {dir.c_str(),
        temporary != nullptr && temporary[0] != '\0' ? temporary : "/tmp"}) {
    int fd = ::open(in, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
      handle_ = fd;
      return true;
    }
  }
#else
  static_cast<void>(beside);
#endif
  return false;
}

bool ScratchFile::write(std::uint64_t offset, const char* bytes,
                        std::size_t size) {
  int fd = static_cast<int>(handle_);
  while (size > 0) {
    ssize_t n = pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
#ifdef SYNC_FILE_RANGE_WRITE
  // Past its first bytes, the file is handed to the disk as it is written,
  // not left for the kernel to write out in its own time: pages on their way
  // to the disk are no longer the process's own, and the kernel may take
  // them back as soon as they are written. Nothing waits for the disk.
  constexpr std::uint64_t kLeftToTheKernel = std::uint64_t{16} << 20;
  if (offset > kLeftToTheKernel) {
    sync_file_range(fd, 0, static_cast<off_t>(offset), SYNC_FILE_RANGE_WRITE);
  }
#endif
  return true;
}

const char* ScratchFile::view(std::size_t size) {
  if (handle_ < 0) return nullptr;
  if (size == 0) return "";
    // Its pages are in memory, just written: mapped at once, they cost no
    // fault each when they are read.
#ifdef MAP_POPULATE
  const int kAtOnce = MAP_POPULATE;
#else
  const int kAtOnce = 0;
#endif
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED | kAtOnce,
                   static_cast<int>(handle_), 0);
  if (map == MAP_FAILED) return nullptr;
  if (view_ != nullptr) munmap(const_cast<char*>(view_), view_size_);
  view_ = static_cast<const char*>(map);
  view_size_ = size;
  return view_;
}

}  // namespace platform
