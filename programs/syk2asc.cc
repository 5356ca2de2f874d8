// syk2asc BASE: converts the SYLK file BASE.syk into BASE.ASC.
#include "frame/frame.h"
#include "sylk/sylk.h"

int main(int argc, char** argv) {
  return frame::main(argc, argv, {"syk2asc", "syk", "SYLK", convert_sylk});
}
