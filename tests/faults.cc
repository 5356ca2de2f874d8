// Faults of the surroundings, planted in a program by preloading this
// library, each chosen by an environment variable:
//
//   CUT_FILE=NAME CUT_TO=N CUT_WHEN=map   a file whose path ends in NAME is
//       cut to N bytes right after it is mapped read-only;
//   CUT_FILE=NAME CUT_TO=N CUT_WHEN=read  it cannot be mapped, and is cut to
//       N bytes just before it is first read (CUT_TO=-1: not cut, only the
//       mapping refused);
//   FAIL_CLOSE_OF=TEXT  closing a file whose name holds TEXT closes it but
//       reports an I/O error;
//   FAIL_FCHMOD_OF=TEXT  setting the mode of a file whose name holds TEXT
//       fails as not permitted.
//
// Every other call goes through to the C library unchanged.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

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
  char path[4096];
  ssize_t n = readlink(link, path, sizeof path);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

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

}  // namespace

extern "C" {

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
  return map;
}

void* mmap64(void* addr, size_t length, int prot, int flags, int fd,
             off_t offset) {
  return mmap(addr, length, prot, flags, fd, offset);
}

ssize_t read(int fd, void* buf, size_t count) {
  static auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  if (is_cut_file(fd, "read")) cut(fd);
  return real(fd, buf, count);
}

int close(int fd) {
  static auto real = next<int (*)(int)>("close");
  const char* text = getenv("FAIL_CLOSE_OF");
  bool fail = text != nullptr && path_of(fd).find(text) != std::string::npos;
  int result = real(fd);
  if (!fail) return result;
  errno = EIO;
  return -1;
}

int fchmod(int fd, mode_t mode) {
  static auto real = next<int (*)(int, mode_t)>("fchmod");
  const char* text = getenv("FAIL_FCHMOD_OF");
  if (text != nullptr && path_of(fd).find(text) != std::string::npos) {
    errno = EPERM;
    return -1;
  }
  return real(fd, mode);
}

}  // extern "C"
