// file_attributes FILE [+hidden]: a Windows program that prints the
// attributes of FILE that a user sees ("archive hidden readonly system",
// those it has, in that order), or first marks it hidden.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return 2;
  DWORD attributes = GetFileAttributesA(argv[1]);
  if (attributes == INVALID_FILE_ATTRIBUTES) return 1;
  if (argc == 3) {
    if (std::strcmp(argv[2], "+hidden") != 0) return 2;
    attributes |= FILE_ATTRIBUTE_HIDDEN;
    attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL);
    return SetFileAttributesA(argv[1], attributes) ? 0 : 1;
  }
  const struct {
    DWORD bit;
    const char* name;
  } shown[] = {{FILE_ATTRIBUTE_ARCHIVE, "archive"},
               {FILE_ATTRIBUTE_HIDDEN, "hidden"},
               {FILE_ATTRIBUTE_READONLY, "readonly"},
               {FILE_ATTRIBUTE_SYSTEM, "system"}};
  const char* separator = "";
  for (const auto& s : shown) {
    if (attributes & s.bit) {
      std::printf("%s%s", separator, s.name);
      separator = " ";
    }
  }
  std::printf("\n");
  return 0;
}
