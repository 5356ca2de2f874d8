// dif2asc BASE: converts the DIF file BASE.dif into BASE.ASC.
#include "dif/dif.h"
#include "programs/utf8_main.h"

int main(int argc, char** argv) {
  return utf8_main(argc, argv, {"dif2asc", "dif", "DIF", dif_conversion});
}
