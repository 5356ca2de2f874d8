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
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The runs of a file, handed over in order a batch at a time, so that a
// long run that is made as it is written needs no memory of its size:
// `next` gives the next batch, which stays valid until the next call, or
// nullptr after the last; `rewind` starts again from the first batch, for
// a file that must be written anew.
struct RunBatches {
  std::function<const std::vector<std::string_view>*()> next;
  std::function<void()> rewind;
};

enum class Result {
  kDone,
  kNoSuchFile,  // no such name, and none or several in another letter case
  kNotAFile,    // a directory, a pipe, a device: not a regular disk file
  kUnreadable,  // not opened, or not read whole: it yielded fewer bytes than
                // its size, failed while being read, or was changed meanwhile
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

  // What tells this file and this version of it from any other: the file's
  // identity on its volume, its size and the times of its last change.
  struct Version {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;

    bool operator==(const Version& o) const {
      return volume == o.volume && file == o.file && size == o.size &&
             modified_ns == o.modified_ns && changed_ns == o.changed_ns;
    }
  };

 private:
  friend Result open_input(const std::string& name, InputFile* input);
  friend Result read_input(const InputFile& input, int status_if_cut,
                           InputBytes* bytes);
  friend Result check_input_unchanged(const InputFile& input);
  friend Result write_atomically(const std::string& name,
                                 const RunBatches& runs,
                                 const InputFile& input);

  void close();

  std::uint64_t size_ = 0;
  Version version_;            // as it was when opened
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
// `status_if_cut`, after removing a new file `write_atomically` had begun.
Result read_input(const InputFile& input, int status_if_cut, InputBytes* bytes);

// Whether the input is still the file it was when opened, as it was then:
// the same file (not another one renamed over its name), of the same size,
// not written or changed since. A mapped file cut short within its last page
// reads as zeros from the cut on instead of ending the process, and one
// rewritten in place mixes two versions: ask once the bytes have been used.
// kUnreadable when it differs.
Result check_input_unchanged(const InputFile& input);

// Writes the runs, in order, as the file `name`, all or nothing: into a new
// file beside it, readable by its owner alone, that has no name until every
// byte is written, its final rights given and flushed to the disk (where the
// file system makes files without a name; else it has a hidden name from
// the start), then takes a hidden name and is renamed over it; the
// directory is flushed after, where the user may open it for that. On any
// failure the new file is removed and a file of that name is left as it
// was; so it is when a signal that ends the process comes meanwhile (any
// but SIGKILL and the faults of the process itself), which then ends it as
// it would have (one the process was started with ignored stays ignored).
//
// The name is opened as the host opens it for this user, links followed by
// the host's own rules: where the host refuses (say, a link another user
// planted in a shared directory), kNotWritten. A name that leads to a file
// replaces that file, beside it (a link stays a link); a link to no file
// creates the file it names. A name that is, or leads to, anything but a
// regular file (a directory, a device, a pipe, a socket), a file the user
// may not write, or the input file itself, is kNotWritten. A file the kernel
// created through a link to no file is removed again when a later step
// fails.
//
// A replaced file's mode is kept (and, where the process may set them, its
// owner and group; its group alone where the user belongs to it); a new file
// gets the host's default rights for a new file.
//
// The runs may lie in the input's bytes: when the input is found changed
// (as `check_input_unchanged` tells) once they are written, nothing is
// renamed and the result is kUnreadable.
Result write_atomically(const std::string& name, const RunBatches& runs,
                        const InputFile& input);

// A file without a name, for bytes a run makes for itself that would take
// too much of its own memory (an input recoded whole): they take pages of
// the file instead, which the host may write out and take back. No one else
// sees it, and it is gone with the object, or with the process however it
// ends.
class ScratchFile {
 public:
  ScratchFile() = default;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile();

  // Makes the file on the volume of the directory of `beside`, else in the
  // host's directory of temporary files. False where the host makes no such
  // file there (it makes none with a name, which could be left behind).
  bool open(const std::string& beside);
  // Writes `size` bytes at `offset`; false when they are not all written.
  bool write(std::uint64_t offset, const char* bytes, std::size_t size);
  // The first `size` bytes written, read-only, for as long as the object
  // lives; null when they cannot be mapped.
  const char* view(std::size_t size);

 private:
  std::intptr_t handle_ = -1;  // the host's file descriptor or handle
  const char* view_ = nullptr;
  std::size_t view_size_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_PLATFORM_H_
