// The few file services a run needs, named for what they do: find the input
// by name, get its bytes, and write a table so that no one ever sees half of
// it.
//
// The layer exists because those steps are the same on every host but the
// ways to do them are not: how a name is matched in another letter case, how
// a file is mapped, what happens when a mapped file is cut short, how one
// file is renamed over another and what it keeps of the one it replaces. The
// frame says what a run does; one implementation file per host says how
// (platform/posix.cc, platform/windows.cc), and only one is built.
//
// Names are UTF-8 strings and may hold a directory part. Every service
// reports its outcome as a value; none of them prints, throws (but for
// std::bad_alloc) or ends the process, with one exception named at
// `read_input`.
#ifndef PLATFORM_PLATFORM_H_
#define PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

enum class Result {
  kDone,
  kNoSuchFile,  // no such name, and none or several in another letter case
  kNotAFile,    // a directory, a pipe, a device: not a regular disk file
  kUnreadable,  // not opened, or not read whole: it yielded fewer bytes than
                // its size, or failed while being read
  kNotWritten,  // the table was not written; a file of its name is as it was
};

class InputBytes;

// An input file open for reading. Closed when the object goes.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Its size when it was opened.
  std::uint64_t size() const { return size_; }

 private:
  friend Result open_input(const std::string& name, InputFile* input);
  friend Result read_input(const InputFile& input, int status_if_cut,
                           InputBytes* bytes);
  friend Result check_input_whole(const InputFile& input);

  void close();

  std::uint64_t size_ = 0;
  std::intptr_t handle_ = -1;  // the host's file descriptor or handle
};

// The bytes of an input, valid for as long as the object lives: a read-only
// mapping of the file where the host can map it, else a buffer that holds
// the file read whole. Mapped bytes take no private memory of the process,
// whatever the file's size.
class InputBytes {
 public:
  InputBytes() = default;
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;
  // Unmaps the file or frees the buffer.
  ~InputBytes();

  std::string_view view() const { return std::string_view(data_, size_); }

 private:
  friend Result read_input(const InputFile& input, int status_if_cut,
                           InputBytes* bytes);

  void release();

  const char* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
  std::unique_ptr<char[]> buffer_;  // the bytes read, when not mapped
};

// Opens the file `name` for reading: the file of exactly that name, else the
// one file in its directory whose name differs from it in ASCII letter case
// alone (where the host's file system matches letter case itself, its own
// rule instead). The directory part is matched as given. A name that is not
// a regular file (followed through links) is kNotAFile; none or several
// names in other letter cases are kNoSuchFile. Closes whatever `input` held.
Result open_input(const std::string& name, InputFile* input);

// Gets the bytes of an open input, `input.size()` of them. kUnreadable when
// it yields fewer (a file that reports more than it holds, or that shrinks
// while it is read) or when it cannot be read.
//
// A mapped file that another process cuts short while its bytes are in use
// cannot be reported as a value: the bytes are read long after this returns,
// by whoever holds the view. The process then ends at once with exit status
// `status_if_cut`. That is safe only while nothing is half written: release
// the bytes before writing anything.
Result read_input(const InputFile& input, int status_if_cut, InputBytes* bytes);

// Whether the input still has the size it had when it was opened. A mapped
// file cut short within its last page reads as zeros from the cut on instead
// of ending the process: ask once the bytes have been used, before anything
// is written. kUnreadable when it is shorter now.
Result check_input_whole(const InputFile& input);

// Writes `bytes` as the file `name`, all or nothing: into a new hidden file
// beside it, renamed over it only once every byte is written and the file
// closed. On any failure the new file is removed and a file of that name is
// left as it was.
//
// An existing file is replaced only when the user may write it, and the
// table keeps its mode (and, where the process may set them, its owner and
// group). A name that is a link to a file replaces the file it links to
// (the new file goes beside that file; the link stays a link); a link to no
// file creates the file it names. A name that is a directory, or a link to
// one, is kNotWritten. A new file gets the host's default rights for a new
// file.
Result write_atomically(const std::string& name, std::string_view bytes);

}  // namespace platform

#endif  // PLATFORM_PLATFORM_H_
