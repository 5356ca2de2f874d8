// Faults of the surroundings, planted in a program by preloading this
// library, each chosen by an environment variable:
//
//   CUT_FILE=NAME CUT_TO=N CUT_WHEN=map   a file whose path ends in NAME is
//       cut to N bytes right after it is mapped read-only;
//   CUT_FILE=NAME CUT_TO=N CUT_WHEN=read  it cannot be mapped, and is cut to
//       N bytes just before it is first read (CUT_TO=-1: not cut, only the
//       mapping refused);
//   CUT_FILE=NAME CUT_TO=N CUT_WHEN=write  it is cut to N bytes when the
//       first byte of any other file is written;
//   FAIL_CLOSE_OF=TEXT  closing a file whose name holds TEXT closes it but
//       reports an I/O error;
//
// A file made without a name (O_TMPFILE) goes by "DIR/(unnamed)", DIR the
// directory it was made in, until it is linked to a name, and by that name
// after; "NAME" below means that, for other files their path.
//   FAIL_FCHMOD_OF=TEXT  setting the mode of a file whose name holds TEXT
//       fails as not permitted;
//   RECORD_TO=PATH  each file created (with the mode it was created with),
//       each fsync, each link and each rename is written to PATH as a line:
//       "create NAME MODE", "fsync NAME", "link NAME TO", "rename FROM TO";
//   REWRITE_FILE=NAME REWRITE_WHEN=map  a file whose path ends in NAME is
//       written in place (its first byte, as it was) right after it is
//       mapped read-only; REWRITE_WHEN=write: when the first byte of any
//       other file is written;
//   SLOW_WRITE_OF=TEXT SLOW_WRITE_MS=N  each write to a file whose name
//       holds TEXT waits N milliseconds first (TEXT "DIR/(unnamed)" finds
//       the files made without a name in DIR);
//   SLOW_FSYNC_OF=TEXT SLOW_FSYNC_MS=N  each fsync of a file or directory
//       whose name ends in TEXT waits N milliseconds first;
//   SLOW_MARK=PATH  the file PATH is made, empty, the first time a write or
//       an fsync is slowed: the slow call is under way;
//   SHORT_WRITE=N  each write and writev moves at most N bytes (N > 0), as
//       a pipe, a full disk or a signal can make it;
//   RAISE_ON_HANDLER=N  right after the program sets a handler of its own
//       for signal N, signal N comes to it;
//   REFUSE_OPEN_OF=NAME  opening a name that ends in NAME is refused as not
//       permitted, as the kernel refuses to follow a link it protects;
//   FAIL_ALLOC_OVER=N  every allocation of more than N bytes fails;
//   REPLACE_CREATED=NAME  right after the program has a file whose path
//       ends in NAME created (O_CREAT without O_EXCL), another file, holding
//       "another run's table", is renamed over it, as another run of the
//       program may do meanwhile.
//   REFUSE_TMPFILE=1  a file cannot be made without a name (O_TMPFILE), as
//       on a file system that makes none;
//   FAIL_LINKAT=1  linking a file to a name fails as if there were no /proc;
//   NO_PROC=1  the links under /proc cannot be read or linked from, as on a
//       host without /proc;
//   FAIL_DIR_FSYNC=EINVAL (or EIO)  flushing a directory fails so, as a
//       file system that cannot flush directories says (or a disk failing);
//   INTERRUPT_FIRST=CALL  the first call of CALL, "writev" or "read", fails
//       with EINTR having moved nothing, as when a signal comes;
//   PREMADE_AT=TEXT  the first time the program creates or links a file
//       whose name holds TEXT, a file of that name is made just before,
//       holding 64 KiB of "stale ", as one left by a run long ago.
//
// Every other call goes through to the C library unchanged.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The path an open file descriptor names; empty when there is none.
std::string path_of(int fd) {
  if (fd < 0) return std::string();
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  static auto real_readlink =
      next<ssize_t (*)(const char*, char*, size_t)>("readlink");
  char path[4096];
  ssize_t n = real_readlink(link, path, sizeof path);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// The files made without a name, by descriptor: the directory each was made
// in, and the name it was linked to, if any.
struct Unnamed {
  bool open = false;
  std::string dir;
  std::string linked;
};
constexpr int kMostFds = 1024;
Unnamed unnamed[kMostFds];

// The name a test gives a file: see the header.
std::string name_of(int fd) {
  if (fd >= 0 && fd < kMostFds && unnamed[fd].open) {
    return unnamed[fd].linked.empty() ? unnamed[fd].dir + "/(unnamed)"
                                      : unnamed[fd].linked;
  }
  return path_of(fd);
}

bool is_tmpfile(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

bool ends_with(const std::string& text, const char* tail) {
  std::size_t n = strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Whether `fd` is the file to cut at `when`.
bool is_cut_file(int fd, const char* when) {
  const char* name = getenv("CUT_FILE");
  const char* at = getenv("CUT_WHEN");
  if (name == nullptr || at == nullptr || strcmp(at, when) != 0) return false;
  return ends_with(path_of(fd), name);
}

// Cuts the file once per process, to CUT_TO bytes.
void cut(int fd) {
  static bool done = false;
  const char* to = getenv("CUT_TO");
  if (done || to == nullptr || atoll(to) < 0) return;
  done = true;
  // The program holds the file read-only; the test's user may write it.
  if (truncate(path_of(fd).c_str(), atoll(to)) != 0) abort();
}

// Appends one line to the record, when one is asked for.
void record(const std::string& line) {
  const char* to = getenv("RECORD_TO");
  if (to == nullptr) return;
  static auto real_open = next<int (*)(const char*, int, ...)>("open");
  static auto real_close = next<int (*)(int)>("close");
  static auto real_write = next<ssize_t (*)(int, const void*, size_t)>("write");
  int fd = real_open(to, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) abort();
  std::string text = line + "\n";
  if (real_write(fd, text.data(), text.size()) !=
      static_cast<ssize_t>(text.size())) {
    abort();
  }
  real_close(fd);
}

// Renames another file over the one just created at `fd`'s path, once.
void replace_created(int fd, int flags) {
  const char* name = getenv("REPLACE_CREATED");
  if (fd < 0 || name == nullptr || (flags & O_CREAT) == 0 ||
      (flags & O_EXCL) != 0 || !ends_with(path_of(fd), name)) {
    return;
  }
  static auto real_open = next<int (*)(const char*, int, ...)>("open");
  static auto real_close = next<int (*)(int)>("close");
  static auto real_write = next<ssize_t (*)(int, const void*, size_t)>("write");
  const std::string path = path_of(fd);
  const std::string other = path + ".other";
  const char text[] = "another run's table";
  int other_fd = real_open(other.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (other_fd < 0 ||
      real_write(other_fd, text, sizeof text - 1) !=
          static_cast<ssize_t>(sizeof text - 1) ||
      real_close(other_fd) != 0 || ::rename(other.c_str(), path.c_str()) != 0) {
    abort();
  }
}

void record_create(int fd, int flags, mode_t mode) {
  if (fd < 0 || ((flags & O_CREAT) == 0 && !is_tmpfile(flags))) return;
  if (is_tmpfile(flags) && fd < kMostFds) {
    // The kernel shows it as "DIR/#INODE (deleted)".
    std::string path = path_of(fd);
    unnamed[fd] = {true, path.substr(0, path.rfind('/')), std::string()};
  }
  char octal[16];
  std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
  record("create " + name_of(fd) + " " + octal);
}

// Makes the file `path` (from `dir`) with stale bytes, once per process,
// when its name holds PREMADE_AT.
void premake(int dir, const char* path) {
  static bool done = false;
  const char* text = getenv("PREMADE_AT");
  if (done || text == nullptr || strstr(path, text) == nullptr) return;
  done = true;
  static auto real_openat = next<int (*)(int, const char*, int, ...)>("openat");
  static auto real_close = next<int (*)(int)>("close");
  static auto real_write = next<ssize_t (*)(int, const void*, size_t)>("write");
  std::string stale;
  while (stale.size() < 64 * 1024) stale += "stale ";
  int fd =
      real_openat(dir, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0 ||
      real_write(fd, stale.data(), stale.size()) !=
          static_cast<ssize_t>(stale.size()) ||
      real_close(fd) != 0) {
    abort();
  }
}

// Whether this call of `call` is the first, to be interrupted.
bool interrupted(const char* call) {
  const char* first = getenv("INTERRUPT_FIRST");
  if (first == nullptr || strcmp(first, call) != 0) return false;
  static bool done = false;
  if (done) return false;
  done = true;
  errno = EINTR;
  return true;
}

// Waits `ms` milliseconds, and makes the mark the first time.
void pause_for(const char* ms) {
  struct timespec pause = {atoll(ms) / 1000, (atoll(ms) % 1000) * 1000000};
  const char* mark = getenv("SLOW_MARK");
  static bool marked = false;
  if (mark != nullptr && !marked) {
    marked = true;
    static auto real_open = next<int (*)(const char*, int, ...)>("open");
    static auto real_close = next<int (*)(int)>("close");
    int fd = real_open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) abort();
    real_close(fd);
  }
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// Writes the first byte of the file back in place, once per process: its
// bytes stay, its modification and change times move.
void rewrite(const std::string& path) {
  static bool done = false;
  if (done) return;
  done = true;
  static auto real_open = next<int (*)(const char*, int, ...)>("open");
  static auto real_close = next<int (*)(int)>("close");
  int fd = real_open(path.c_str(), O_RDWR | O_CLOEXEC);
  char c;
  if (fd < 0 || pread(fd, &c, 1, 0) != 1 || pwrite(fd, &c, 1, 0) != 1) {
    abort();
  }
  real_close(fd);
}

// The most bytes one write may move: SHORT_WRITE, else `count`.
size_t at_most(size_t count) {
  const char* most = getenv("SHORT_WRITE");
  if (most == nullptr || atoll(most) <= 0) return count;
  size_t n = static_cast<size_t>(atoll(most));
  return n < count ? n : count;
}

// Before a write to `fd`: slowed, or the input rewritten, as asked.
void before_write(int fd) {
  const char* slow = getenv("SLOW_WRITE_OF");
  const char* ms = getenv("SLOW_WRITE_MS");
  if (slow != nullptr && ms != nullptr &&
      name_of(fd).find(slow) != std::string::npos) {
    pause_for(ms);
  }
  // The file to rewrite or cut is the one the program holds open by that
  // name.
  const char* name = getenv("REWRITE_FILE");
  const char* when = getenv("REWRITE_WHEN");
  bool rewriting =
      name != nullptr && when != nullptr && strcmp(when, "write") == 0;
  const char* cut_when = getenv("CUT_WHEN");
  bool cutting = cut_when != nullptr && strcmp(cut_when, "write") == 0;
  if (!rewriting && !cutting) return;
  for (int other = 0; other < 1024; ++other) {
    if (other == fd) continue;
    if (rewriting && ends_with(path_of(other), name)) rewrite(path_of(other));
    if (is_cut_file(other, "write")) cut(other);
  }
}

bool refused(const char* path) {
  const char* name = getenv("REFUSE_OPEN_OF");
  if (name == nullptr || !ends_with(path, name)) return false;
  errno = EACCES;
  return true;
}

// The mode an open call passes after its flags: there only with O_CREAT or
// O_TMPFILE.
mode_t create_mode(int flags, va_list args) {
  return (flags & O_CREAT) || is_tmpfile(flags)
             ? static_cast<mode_t>(va_arg(args, int))
             : 0;
}

// Whether an open is refused before it is made: a name refused, or a file
// without a name where none may be made.
bool refused(const char* path, int flags) {
  if (is_tmpfile(flags) && getenv("REFUSE_TMPFILE") != nullptr) {
    errno = EOPNOTSUPP;
    return true;
  }
  return refused(path);
}

// What follows every open the program makes: the file it created noted,
// and replaced where the test asks for it.
int opened(int fd, int flags, mode_t mode) {
  record_create(fd, flags, mode);
  replace_created(fd, flags);
  return fd;
}

}  // namespace

extern "C" {

// The next malloc in line may be a sanitizer's; frees go to it as well.
void* malloc(size_t size) {
  static auto real = next<void* (*)(size_t)>("malloc");
  static const char* over = getenv("FAIL_ALLOC_OVER");
  if (over != nullptr && size > static_cast<size_t>(atoll(over))) {
    errno = ENOMEM;
    return nullptr;
  }
  return real(size);
}

int open(const char* path, int flags, ...) {
  static auto real = next<int (*)(const char*, int, ...)>("open");
  va_list args;
  va_start(args, flags);
  mode_t mode = create_mode(flags, args);
  va_end(args);
  if (refused(path, flags)) return -1;
  if (flags & O_CREAT) premake(AT_FDCWD, path);
  return opened(real(path, flags, mode), flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = create_mode(flags, args);
  va_end(args);
  return open(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  static auto real = next<int (*)(int, const char*, int, ...)>("openat");
  va_list args;
  va_start(args, flags);
  mode_t mode = create_mode(flags, args);
  va_end(args);
  if (refused(path, flags)) return -1;
  if (flags & O_CREAT) premake(dir, path);
  return opened(real(dir, path, flags, mode), flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = create_mode(flags, args);
  va_end(args);
  return openat(dir, path, flags, mode);
}

int fsync(int fd) {
  static auto real = next<int (*)(int)>("fsync");
  record("fsync " + name_of(fd));
  const char* slow = getenv("SLOW_FSYNC_OF");
  const char* ms = getenv("SLOW_FSYNC_MS");
  if (slow != nullptr && ms != nullptr && ends_with(name_of(fd), slow)) {
    pause_for(ms);
  }
  const char* fail = getenv("FAIL_DIR_FSYNC");
  struct stat st;
  if (fail != nullptr && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = strcmp(fail, "EIO") == 0 ? EIO : EINVAL;
    return -1;
  }
  return real(fd);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to,
           int flags) {
  static auto real =
      next<int (*)(int, const char*, int, const char*, int)>("linkat");
  if (getenv("FAIL_LINKAT") != nullptr ||
      (getenv("NO_PROC") != nullptr && strncmp(from, "/proc/", 6) == 0)) {
    errno = ENOENT;
    return -1;
  }
  premake(to_dir, to);
  int result = real(from_dir, from, to_dir, to, flags);
  // An unnamed file linked through its descriptor takes the name.
  int fd = -1;
  const std::string name = path_of(to_dir) + "/" + to;
  if (sscanf(from, "/proc/self/fd/%d", &fd) == 1 && fd >= 0 && fd < kMostFds) {
    record("link " + name_of(fd) + " " + name);
    if (result == 0 && unnamed[fd].open) unnamed[fd].linked = name;
  } else {
    record(std::string("link ") + from + " " + name);
  }
  return result;
}

int rename(const char* from, const char* to) {
  static auto real = next<int (*)(const char*, const char*)>("rename");
  record(std::string("rename ") + from + " " + to);
  return real(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  static auto real =
      next<int (*)(int, const char*, int, const char*)>("renameat");
  record("rename " + path_of(from_dir) + "/" + from + " " + path_of(to_dir) +
         "/" + to);
  return real(from_dir, from, to_dir, to);
}

ssize_t write(int fd, const void* buf, size_t count) {
  static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  before_write(fd);
  return real(fd, buf, at_most(count));
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
  static auto real = next<ssize_t (*)(int, const struct iovec*, int)>("writev");
  before_write(fd);
  if (interrupted("writev")) return -1;
  // The vectors as far as SHORT_WRITE reaches, the last one cut there.
  size_t total = 0;
  for (int i = 0; i < count; ++i) total += iov[i].iov_len;
  size_t room = at_most(total);
  // More vectors than the kernel takes fail there as they would.
  constexpr int kMostVectors = 1024;
  if (room == total || count > kMostVectors) return real(fd, iov, count);
  struct iovec cut_iov[kMostVectors];
  int used = 0;
  for (int i = 0; i < count && room > 0; ++i) {
    cut_iov[used] = iov[i];
    if (cut_iov[used].iov_len > room) cut_iov[used].iov_len = room;
    room -= cut_iov[used].iov_len;
    ++used;
  }
  return real(fd, cut_iov, used);
}

int sigaction(int signal_number, const struct sigaction* action,
              struct sigaction* previous) {
  static auto real =
      next<int (*)(int, const struct sigaction*, struct sigaction*)>(
          "sigaction");
  int result = real(signal_number, action, previous);
  const char* raised = getenv("RAISE_ON_HANDLER");
  if (result == 0 && action != nullptr && raised != nullptr &&
      atoi(raised) == signal_number && action->sa_handler != SIG_IGN &&
      action->sa_handler != SIG_DFL) {
    raise(signal_number);
  }
  return result;
}

void* mmap(void* addr, size_t length, int prot, int flags, int fd,
           off_t offset) {
  static auto real =
      next<void* (*)(void*, size_t, int, int, int, off_t)>("mmap");
  if (is_cut_file(fd, "read")) {
    errno = ENODEV;
    return MAP_FAILED;
  }
  void* map = real(addr, length, prot, flags, fd, offset);
  if (map != MAP_FAILED && is_cut_file(fd, "map")) cut(fd);
  const char* name = getenv("REWRITE_FILE");
  const char* when = getenv("REWRITE_WHEN");
  if (map != MAP_FAILED && name != nullptr && when != nullptr &&
      strcmp(when, "map") == 0 && ends_with(path_of(fd), name)) {
    rewrite(path_of(fd));
  }
  return map;
}

void* mmap64(void* addr, size_t length, int prot, int flags, int fd,
             off_t offset) {
  return mmap(addr, length, prot, flags, fd, offset);
}

ssize_t readlink(const char* path, char* buf, size_t size) {
  static auto real = next<ssize_t (*)(const char*, char*, size_t)>("readlink");
  if (getenv("NO_PROC") != nullptr && strncmp(path, "/proc/", 6) == 0) {
    errno = ENOENT;
    return -1;
  }
  return real(path, buf, size);
}

ssize_t read(int fd, void* buf, size_t count) {
  static auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  if (is_cut_file(fd, "read")) cut(fd);
  if (interrupted("read")) return -1;
  return real(fd, buf, count);
}

int close(int fd) {
  static auto real = next<int (*)(int)>("close");
  const char* text = getenv("FAIL_CLOSE_OF");
  bool fail = text != nullptr && name_of(fd).find(text) != std::string::npos;
  if (fd >= 0 && fd < kMostFds) unnamed[fd] = Unnamed();
  int result = real(fd);
  if (!fail) return result;
  errno = EIO;
  return -1;
}

int fchmod(int fd, mode_t mode) {
  static auto real = next<int (*)(int, mode_t)>("fchmod");
  const char* text = getenv("FAIL_FCHMOD_OF");
  if (text != nullptr && name_of(fd).find(text) != std::string::npos) {
    errno = EPERM;
    return -1;
  }
  return real(fd, mode);
}

}  // extern "C"
