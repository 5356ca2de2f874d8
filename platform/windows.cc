// The file services on Windows. Names arrive as UTF-8 and are turned into
// UTF-16 for the wide functions; every file is reached through a handle, so
// no byte is ever translated (a text-mode write would turn CR LF into
// CR CR LF, a text-mode read would stop at 0x1A).
//
// A name is made absolute with the host's own rules (GetFullPathNameW: "/" or
// "\", a drive prefix, a drive-relative name, "." and "..") and then given the
// "\\?\" prefix, so that a path longer than MAX_PATH is reached as well. The
// file system matches letter case itself, so a name is only ever opened as
// given.
#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <limits>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {
namespace {

// ---------------------------------------------------------------------------
// Names

bool to_wide(const std::string& text, std::wstring* wide) {
  wide->clear();
  if (text.empty()) return true;
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return false;
  }
  int size = static_cast<int>(text.size());
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size,
                              nullptr, 0);
  if (n <= 0) return false;
  wide->resize(static_cast<std::size_t>(n));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size,
                             wide->data(), n) == n;
}

bool starts_with(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

enum class PathKind { kFile, kDevice, kBad };

// The absolute path of `name` in the form that lifts the MAX_PATH limit:
// "\\?\C:\dir\file" or "\\?\UNC\server\share\file". A name the host takes
// for a device (NUL, CON, COM1, ... with or without a directory or an
// extension, by the host's own rules) is kDevice; so is a name that spells
// a device path itself ("\\.\...").
PathKind full_path(const std::string& name, std::wstring* path) {
  std::wstring wide;
  if (name.empty() || !to_wide(name, &wide)) return PathKind::kBad;
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return PathKind::kBad;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return PathKind::kBad;
  full.resize(n);
  if (starts_with(full, L"\\\\.\\")) return PathKind::kDevice;
  if (starts_with(full, L"\\\\?\\")) {
    *path = full;
  } else if (starts_with(full, L"\\\\")) {
    *path = L"\\\\?\\UNC\\" + full.substr(2);
  } else {
    *path = L"\\\\?\\" + full;
  }
  return PathKind::kFile;
}

// The directory part of an absolute path, with its last "\", and the name
// after it.
void split_path(const std::wstring& path, std::wstring* dir,
                std::wstring* file) {
  std::size_t slash = path.rfind(L'\\');
  *dir = path.substr(0, slash + 1);
  *file = path.substr(slash + 1);
}

bool is_missing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH ||
         error == ERROR_BAD_NET_NAME || error == ERROR_INVALID_DRIVE ||
         error == ERROR_DIRECTORY;
}

// ---------------------------------------------------------------------------
// Reading

// A mapped input whose pages can no longer be read (a network file gone, a
// removed disk, a file cut short by a program that does not heed the
// mapping) raises an in-page error or an access violation inside whoever
// reads the bytes. The handler ends the process with the status asked for,
// for faults inside the mapping only; any other exception goes on to the
// next handler. Handlers reach no state but globals.
struct MappedInput {
  const char* begin = nullptr;
  std::size_t size = 0;
  int status_if_cut = 1;
  void* handler = nullptr;
};
MappedInput mapped_input;

LONG CALLBACK on_in_page_error(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  bool page_lost = record->ExceptionCode == EXCEPTION_IN_PAGE_ERROR ||
                   record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION;
  if (page_lost && record->NumberParameters >= 2) {
    const char* at = reinterpret_cast<const char*>(
        static_cast<std::uintptr_t>(record->ExceptionInformation[1]));
    if (at >= mapped_input.begin &&
        at < mapped_input.begin + mapped_input.size) {
      TerminateProcess(GetCurrentProcess(),
                       static_cast<UINT>(mapped_input.status_if_cut));
    }
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

void guard_mapping(const char* begin, std::size_t size, int status_if_cut) {
  mapped_input.begin = begin;
  mapped_input.size = size;
  mapped_input.status_if_cut = status_if_cut;
  mapped_input.handler = AddVectoredExceptionHandler(1, on_in_page_error);
}

void unguard_mapping() {
  if (mapped_input.handler != nullptr) {
    RemoveVectoredExceptionHandler(mapped_input.handler);
  }
  mapped_input = MappedInput();
}

HANDLE handle_of(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// A read-only view of the whole file; nullptr when it cannot be mapped.
const char* map_whole(HANDLE file, std::size_t size) {
  HANDLE mapping =
      CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) return nullptr;
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
  // The view keeps the mapping for as long as it lives.
  CloseHandle(mapping);
  return static_cast<const char*>(view);
}

// Reads `size` bytes from a file just opened; false when it ends early or
// fails. One ReadFile moves at most a DWORD's worth.
bool read_whole(HANDLE file, char* to, std::size_t size) {
  constexpr std::size_t kChunk = 1u << 30;
  std::size_t done = 0;
  while (done < size) {
    DWORD want =
        static_cast<DWORD>(size - done < kChunk ? size - done : kChunk);
    DWORD got = 0;
    if (!ReadFile(file, to + done, want, &got, nullptr) || got == 0) {
      return false;
    }
    done += got;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Writing

// How long a rename over a table in use by another program is retried: a
// program that reads the old table holds it open for a moment.
constexpr int kRenameTries = 100;
constexpr DWORD kRenamePauseMs = 20;

// The attributes a replaced table passes on to the new one.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A name for the new file, beside the one it will replace.
std::wstring temp_name(const std::wstring& path, unsigned attempt) {
  std::wstring dir, file;
  split_path(path, &dir, &file);
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  unsigned long stamp =
      static_cast<unsigned long>(now.QuadPart) ^
      (static_cast<unsigned long>(GetCurrentProcessId()) << 16) ^ attempt;
  std::wstring suffix = L".";
  for (int shift = 28; shift >= 0; shift -= 4) {
    suffix += L"0123456789abcdef"[(stamp >> shift) & 0xF];
  }
  // The name it stands for is cut where the whole would pass the length
  // limit of a name (255 UTF-16 units).
  constexpr std::size_t kMaxName = 255;
  return dir + L"." + file.substr(0, kMaxName - 1 - suffix.size()) + suffix;
}

// Creates a new hidden file beside `path`, open for writing and shared with
// no one; INVALID_HANDLE_VALUE when none can be made.
HANDLE create_beside(const std::wstring& path, std::wstring* temp) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    *temp = temp_name(path, attempt);
    HANDLE file = CreateFileW(temp->c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

bool write_all(HANDLE file, std::string_view bytes) {
  constexpr std::size_t kChunk = 1u << 30;
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t left = bytes.size() - done;
    DWORD want = static_cast<DWORD>(left < kChunk ? left : kChunk);
    DWORD put = 0;
    if (!WriteFile(file, bytes.data() + done, want, &put, nullptr) ||
        put == 0) {
      return false;
    }
    done += put;
  }
  return true;
}

bool write_runs(HANDLE file, const RunBatches& batches) {
  batches.rewind();
  while (const std::vector<std::string_view>* runs = batches.next()) {
    for (std::string_view run : *runs) {
      if (!write_all(file, run)) return false;
    }
  }
  return true;
}

// The new file a write has begun, for the console handler to remove when
// the user stops the program (Ctrl+C, Ctrl+Break, the window closed).
struct PendingTable {
  volatile LONG armed = 0;
  wchar_t name[32768] = {};
};
PendingTable pending_table;

BOOL WINAPI on_console_stop(DWORD) {
  if (InterlockedExchange(&pending_table.armed, 0) != 0) {
    DeleteFileW(pending_table.name);
  }
  return FALSE;  // the default handler ends the process
}

void arm_pending(const std::wstring& temp) {
  std::size_t n = temp.size() < 32767 ? temp.size() : 32767;
  temp.copy(pending_table.name, n);
  pending_table.name[n] = L'\0';
  InterlockedExchange(&pending_table.armed, 1);
}

// What tells a file and its version from others.
InputFile::Version version_of(HANDLE file) {
  InputFile::Version v;
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandle(file, &info) ||
      !GetFileInformationByHandleEx(file, FileBasicInfo, &basic,
                                    sizeof basic)) {
    v.volume = ~std::uint64_t{0};  // matches no file
    return v;
  }
  v.volume = info.dwVolumeSerialNumber;
  v.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  v.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  v.modified_ns = basic.LastWriteTime.QuadPart;
  v.changed_ns = basic.ChangeTime.QuadPart;
  return v;
}

// Whether the name leads to a regular file other than the input: opened
// for its attributes alone, so that no device is opened for reading or
// writing. A name of no file is fine: the table is new.
bool may_be_table(const std::wstring& path, const InputFile::Version& input) {
  HANDLE file = CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return is_missing(GetLastError());
  InputFile::Version v = version_of(file);
  bool disk = GetFileType(file) == FILE_TYPE_DISK;
  FILE_BASIC_INFO basic;
  bool directory = !GetFileInformationByHandleEx(file, FileBasicInfo, &basic,
                                                 sizeof basic) ||
                   (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  CloseHandle(file);
  return disk && !directory &&
         !(v.volume == input.volume && v.file == input.file);
}

// Whether an existing table may be replaced: not a directory, not marked
// read-only, and open to this user for writing. Another program holding it
// open is no refusal here; the rename waits for it.
bool may_replace(const std::wstring& path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  if (attributes & FILE_ATTRIBUTE_READONLY) return false;
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return true;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

// Renames the new file over the table, retrying for a moment while another
// program has the table open.
bool rename_over(const std::wstring& temp, const std::wstring& path) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(temp.c_str(), path.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    DWORD error = GetLastError();
    bool in_use = error == ERROR_SHARING_VIOLATION ||
                  error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
    if (!in_use || attempt + 1 == kRenameTries) return false;
    Sleep(kRenamePauseMs);
  }
}

}  // namespace

// ---------------------------------------------------------------------------

InputFile::~InputFile() { close(); }

void InputFile::close() {
  if (handle_ != -1) CloseHandle(handle_of(handle_));
  handle_ = -1;
  size_ = 0;
}

InputBytes::~InputBytes() { release(); }

void InputBytes::release() {
  if (mapped_) {
    UnmapViewOfFile(data_);
    unguard_mapping();
  }
  buffer_.reset();
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
}

Result open_input(const std::string& name, InputFile* input) {
  input->close();
  std::wstring path;
  switch (full_path(name, &path)) {
    case PathKind::kFile:
      break;
    case PathKind::kDevice:
      return Result::kNotAFile;
    case PathKind::kBad:
      return Result::kNoSuchFile;
  }
  // Shared with every other use, so that a sheet another program has open
  // can still be converted.
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return Result::kNotAFile;
    }
    return is_missing(error) ? Result::kNoSuchFile : Result::kUnreadable;
  }
  LARGE_INTEGER size;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size) ||
      size.QuadPart < 0) {
    CloseHandle(file);
    return Result::kNotAFile;
  }
  input->handle_ = reinterpret_cast<std::intptr_t>(file);
  input->size_ = static_cast<std::uint64_t>(size.QuadPart);
  input->version_ = version_of(file);
  return Result::kDone;
}

Result read_input(const InputFile& input, int status_if_cut,
                  InputBytes* bytes) {
  bytes->release();
  if (input.size_ == 0) return Result::kDone;
  if (input.size_ > std::numeric_limits<std::size_t>::max()) {
    return Result::kUnreadable;
  }
  HANDLE file = handle_of(input.handle_);
  std::size_t size = static_cast<std::size_t>(input.size_);
  // Mapped, the bytes cost no private memory whatever the size; a file that
  // cannot be mapped is read instead.
  if (const char* view = map_whole(file, size)) {
    bytes->data_ = view;
    bytes->size_ = size;
    bytes->mapped_ = true;
    guard_mapping(view, size, status_if_cut);
    return Result::kDone;
  }
  bytes->buffer_.reset(new char[size]);
  if (!read_whole(file, bytes->buffer_.get(), size)) {
    bytes->release();
    return Result::kUnreadable;
  }
  bytes->data_ = bytes->buffer_.get();
  bytes->size_ = size;
  return Result::kDone;
}

Result check_input_unchanged(const InputFile& input) {
  return version_of(handle_of(input.handle_)) == input.version_
             ? Result::kDone
             : Result::kUnreadable;
}

Result write_atomically(const std::string& name, const RunBatches& runs,
                        const InputFile& input) {
  std::wstring path;
  if (full_path(name, &path) != PathKind::kFile) return Result::kNotWritten;
  if (!may_be_table(path, input.version_)) return Result::kNotWritten;
  DWORD attributes = GetFileAttributesW(path.c_str());
  bool replaces = attributes != INVALID_FILE_ATTRIBUTES;
  // A table the user may not write is not replaced behind their back.
  if (replaces && !may_replace(path, attributes)) return Result::kNotWritten;
  static bool handler_set = SetConsoleCtrlHandler(on_console_stop, TRUE);
  (void)handler_set;
  std::wstring temp;
  HANDLE file = create_beside(path, &temp);
  if (file == INVALID_HANDLE_VALUE) return Result::kNotWritten;
  arm_pending(temp);
  bool ok = write_runs(file, runs) && FlushFileBuffers(file);
  ok = CloseHandle(file) && ok;
  // The new table shows as the old one did; a new one as any new file.
  DWORD shown =
      replaces ? attributes & kKeptAttributes : FILE_ATTRIBUTE_ARCHIVE;
  if (shown == 0) shown = FILE_ATTRIBUTE_NORMAL;
  ok = ok && SetFileAttributesW(temp.c_str(), shown);
  // Runs of a mapped input written while it changed are of no one version.
  Result failed = Result::kNotWritten;
  if (ok && check_input_unchanged(input) != Result::kDone) {
    ok = false;
    failed = Result::kUnreadable;
  }
  ok = ok && rename_over(temp, path);
  if (!ok) {
    if (InterlockedExchange(&pending_table.armed, 0) != 0) {
      DeleteFileW(temp.c_str());
    }
    return failed;
  }
  InterlockedExchange(&pending_table.armed, 0);
  return Result::kDone;
}

// The recoded input stays in memory on Windows: no scratch file is made.
ScratchFile::~ScratchFile() = default;

bool ScratchFile::open(const std::string&) { return false; }

bool ScratchFile::write(std::uint64_t, const char*, std::size_t) {
  return false;
}

const char* ScratchFile::view(std::size_t) { return nullptr; }

}  // namespace platform
