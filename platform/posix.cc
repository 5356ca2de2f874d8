// The file services on a POSIX host.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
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

std::string join_path(const std::string& dir, const std::string& file) {
  return (dir == "/" ? "/" : dir + "/") + file;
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

void on_bus_error(int, siginfo_t* info, void*) {
  const char* at = static_cast<const char*>(info->si_addr);
  if (at >= mapped_input.begin && at < mapped_input.begin + mapped_input.size) {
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

// The name a table is finally written under: `name` followed through every
// symbolic link, so that a link to a table stays a link and the table it
// names is replaced. A link to nothing gives the name it links to. False
// when the links go round (or nest too deep).
bool follow_links(const std::string& name, std::string* target) {
  std::string path = name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = path;
      return true;
    }
    std::vector<char> text(static_cast<std::size_t>(st.st_size) + 256);
    ssize_t n = readlink(path.c_str(), text.data(), text.size());
    if (n < 0 || static_cast<std::size_t>(n) == text.size()) return false;
    std::string link(text.data(), static_cast<std::size_t>(n));
    if (link.empty()) return false;
    if (link[0] == '/') {
      path = link;
    } else {
      std::string dir, file;
      split_path(path, &dir, &file);
      path = join_path(dir, link);
    }
  }
  return false;
}

// A name for the new file, beside the one it will replace. Hidden, so that a
// directory listing taken meanwhile shows no half-written table.
std::string temp_name(const std::string& path, unsigned attempt) {
  std::string dir, file;
  split_path(path, &dir, &file);
  unsigned long stamp =
      static_cast<unsigned long>(
          std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<unsigned long>(getpid()) << 16) ^ attempt;
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%08lx", stamp & 0xFFFFFFFFul);
  // A name near the host's length limit gets a short stand-in.
  if (file.size() > 200) file = "ASC";
  return join_path(dir, "." + file + suffix);
}

// Creates a new file beside `path`, mode 0666 less the umask as an ordinary
// create; -1 when none can be made.
int create_beside(const std::string& path, std::string* temp) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    *temp = temp_name(path, attempt);
    int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives the new file what the table it replaces had: its owner and group
// where the process may set them (a change it may not make is no failure),
// then its mode, which a change of owner may have cut.
bool keep_rights(int fd, const struct stat& replaced) {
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

bool write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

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

Result check_input_whole(const InputFile& input) {
  struct stat st;
  if (fstat(static_cast<int>(input.handle_), &st) != 0) {
    return Result::kUnreadable;
  }
  return static_cast<std::uint64_t>(st.st_size) < input.size_
             ? Result::kUnreadable
             : Result::kDone;
}

Result write_atomically(const std::string& name, std::string_view bytes) {
  // A file-size limit reached mid-write is then a failed write, reported as
  // such, instead of a signal that would leave the new file behind.
  signal(SIGXFSZ, SIG_IGN);
  std::string target;
  if (!follow_links(name, &target)) return Result::kNotWritten;
  struct stat replaced;
  bool replaces = lstat(target.c_str(), &replaced) == 0;
  if (replaces) {
    if (S_ISDIR(replaced.st_mode)) return Result::kNotWritten;
    // A table the user may not write is not replaced behind their back.
    if (access(target.c_str(), W_OK) != 0) return Result::kNotWritten;
  }
  std::string temp;
  int fd = create_beside(target, &temp);
  if (fd < 0) return Result::kNotWritten;
  bool ok = true;
  if (replaces && S_ISREG(replaced.st_mode)) ok = keep_rights(fd, replaced);
  ok = ok && write_all(fd, bytes);
  ok = (::close(fd) == 0) && ok;
  ok = ok && rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return Result::kNotWritten;
  }
  return Result::kDone;
}

}  // namespace platform
