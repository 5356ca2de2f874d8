// syk2asc BASE: converts the SYLK file BASE.syk (or else BASE.slk) into
// BASE.ASC.
#include "programs/utf8_main.h"
#include "sylk/sylk.h"

int main(int argc, char** argv) {
  return utf8_main(argc, argv,
                   {"syk2asc", "syk", "SYLK", sylk_conversion, "slk"});
}
