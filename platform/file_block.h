// File services over the host's files, in the shape of the disk operating
// system's file control blocks: a block names a file by a base name and an
// extension, is opened or created, then moves one whole record of
// `record_size` bytes between the file and the transfer address.
//
// A created file is written under a temporary name beside it and takes its
// real name only when it is closed after a complete write, so a failure never
// leaves a partial file or touches an earlier one.
#ifndef PLATFORM_FILE_BLOCK_H_
#define PLATFORM_FILE_BLOCK_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// How `open_file` matches the formed name against the host's names.
enum class NameMatch {
  kExact,
  // The exact name, else the one name in its directory that differs from it
  // in ASCII letter case alone.
  kExactOrAnyCase,
};

struct FileBlock {
  FileBlock() = default;
  FileBlock(const FileBlock&) = delete;
  FileBlock& operator=(const FileBlock&) = delete;
  // Closes a file left open and removes a created file that was never closed.
  ~FileBlock();

  std::string name;             // base name as given; may hold a directory path
  std::string extension;        // without the dot
  std::uint64_t file_size = 0;  // set by open_file
  std::size_t record_size = 0;  // bytes one sequential read or write moves
  std::uint32_t current_block = 0;
  std::uint8_t current_record = 0;

  // Host side.
  int fd = -1;
  std::string path;       // the file opened, or the file a create replaces
  std::string temp_path;  // the created file until it is closed
  bool write_failed = false;
};

// The services. The transfer address is where sequential reads deliver and
// sequential writes take their bytes.
class FileServices {
 public:
  void set_transfer_address(char* address) { transfer_address_ = address; }

  // Opens `name.extension` for reading. Fails when there is no such file,
  // when it is not a regular file, or when the letter-case match finds none
  // or several. Sets `file_size`, `path` and a current block of 0.
  bool open_file(FileBlock* block, NameMatch match);

  // Prepares `name.extension` to be created or replaced. Fails when that name
  // is a directory (or a link to one) or a file the user may not write, or
  // when no new file can be made beside it. A new file gets mode 0666 less
  // the umask; a replaced file keeps its mode.
  bool create_file(FileBlock* block);

  // Reads `record_size` bytes to the transfer address. Fails on a read error
  // and on a short read.
  bool read_sequential(FileBlock* block);

  // Writes `record_size` bytes from the transfer address. Fails when any of
  // them is not written.
  bool write_sequential(FileBlock* block);

  // Closes the file. A created file then takes its name, replacing any file
  // of that name at once; after a failed write, a failed close or a failed
  // rename it is removed instead and the result is false.
  bool close_file(FileBlock* block);

 private:
  char* transfer_address_ = nullptr;
};

}  // namespace platform

#endif  // PLATFORM_FILE_BLOCK_H_
