// dif2asc BASE: converts the DIF file BASE.dif into BASE.ASC.
#include "dif/dif.h"
#include "frame/frame.h"

int main(int argc, char** argv) {
  return frame::main(argc, argv, {"dif2asc", "dif", "DIF", convert_dif});
}
