#include "platform/file_block.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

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
  // O_NONBLOCK keeps a FIFO from holding the open; it is refused below as
  // not a regular file.
  return open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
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
  return (dir == "/" ? "/" : dir + "/") + "." + file + suffix;
}

}  // namespace

FileBlock::~FileBlock() {
  if (fd >= 0) close(fd);
  if (!temp_path.empty()) unlink(temp_path.c_str());
}

bool FileServices::open_file(FileBlock* block, NameMatch match) {
  if (block->name.empty()) return false;
  block->path = block->name + "." + block->extension;
  int fd = open_for_reading(block->path);
  if (fd < 0 && errno == ENOENT && match == NameMatch::kExactOrAnyCase) {
    std::string other = find_any_case(block->path);
    if (!other.empty()) {
      block->path = other;
      fd = open_for_reading(block->path);
    }
  }
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  block->fd = fd;
  block->file_size = static_cast<std::uint64_t>(st.st_size);
  block->current_block = 0;
  return true;
}

bool FileServices::create_file(FileBlock* block) {
  block->path = block->name + "." + block->extension;
  // The mode of the table being replaced, kept as an ordinary create of an
  // existing file keeps it; -1 for a new table.
  int kept_mode = -1;
  struct stat st;
  if (lstat(block->path.c_str(), &st) == 0) {
    // Followed through a link: a link to a directory is a directory too.
    bool reachable = stat(block->path.c_str(), &st) == 0;
    if (reachable && S_ISDIR(st.st_mode)) return false;
    // A table the user may not write is not replaced behind their back.
    if (access(block->path.c_str(), W_OK) != 0) return false;
    if (reachable && S_ISREG(st.st_mode)) kept_mode = st.st_mode & 0777;
  }
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string temp = temp_name(block->path, attempt);
    // Mode 0666 as an ordinary create, less the umask.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      block->fd = fd;
      block->temp_path = temp;
      block->current_block = 0;
      block->write_failed = false;
      if (kept_mode >= 0 && fchmod(fd, static_cast<mode_t>(kept_mode)) != 0) {
        block->write_failed = true;  // close_file then removes it
      }
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool FileServices::read_sequential(FileBlock* block) {
  std::size_t done = 0;
  while (done < block->record_size) {
    ssize_t n =
        read(block->fd, transfer_address_ + done, block->record_size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool FileServices::write_sequential(FileBlock* block) {
  std::size_t done = 0;
  while (done < block->record_size) {
    ssize_t n =
        write(block->fd, transfer_address_ + done, block->record_size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      block->write_failed = true;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool FileServices::close_file(FileBlock* block) {
  bool ok = true;
  if (block->fd >= 0) {
    ok = close(block->fd) == 0;
    block->fd = -1;
  }
  if (block->temp_path.empty()) return ok;
  ok = ok && !block->write_failed &&
       rename(block->temp_path.c_str(), block->path.c_str()) == 0;
  if (ok) {
    block->temp_path.clear();
  } else {
    unlink(block->temp_path.c_str());
    block->temp_path.clear();
  }
  return ok;
}

}  // namespace platform
