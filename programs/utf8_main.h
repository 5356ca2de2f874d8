// The programs' entry: frame::main with the command line's arguments in
// UTF-8, the form every name takes inside the programs.
#ifndef PROGRAMS_UTF8_MAIN_H_
#define PROGRAMS_UTF8_MAIN_H_

#include "frame/frame.h"

// Runs `program` with the arguments of this process's command line. On
// Windows the C runtime hands main its arguments in the ANSI code page,
// which cannot spell every name (a Cyrillic one on a Western machine): they
// are taken from the wide command line instead. Elsewhere `argv` is used as
// it is.
int utf8_main(int argc, char** argv, const frame::Program& program);

#endif  // PROGRAMS_UTF8_MAIN_H_
