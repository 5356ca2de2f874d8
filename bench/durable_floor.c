/* The least a durable conversion can cost: reads every byte of INPUT, then
 * replaces OUTPUT with a table of SIZE bytes as the programs replace theirs
 * (a temporary file beside it readable by its owner only, written, flushed,
 * its mode set, renamed over OUTPUT, the folder flushed). Small tables are
 * measured against it: what a conversion costs beyond this is the
 * converter's own.
 *
 * Usage: durable_floor INPUT OUTPUT SIZE */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static int fail(const char *what) {
  perror(what);
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: durable_floor INPUT OUTPUT SIZE\n");
    return 2;
  }
  const char *output = argv[2];
  size_t size = strtoul(argv[3], NULL, 10);

  int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail(argv[1]);
  struct stat st;
  if (fstat(in, &st) != 0) return fail("fstat");
  /* Every byte is read: summed, so that the reading cannot be left out. */
  unsigned sum = 0;
  if (st.st_size > 0) {
    const unsigned char *bytes =
        mmap(NULL, st.st_size, PROT_READ, MAP_PRIVATE, in, 0);
    if (bytes == MAP_FAILED) return fail("mmap");
    for (off_t i = 0; i < st.st_size; ++i) sum += bytes[i];
    munmap((void *)bytes, st.st_size);
  }
  close(in);

  char *table = malloc(size > 0 ? size : 1);
  if (table == NULL) return fail("malloc");
  memset(table, 'a' + sum % 26, size);

  /* The temporary's name beside the table, in the folder "." as given. */
  char temporary[4096];
  const char *slash = strrchr(output, '/');
  int folder_length = slash == NULL ? 0 : (int)(slash - output + 1);
  snprintf(temporary, sizeof temporary, "%.*s.%s.XXXXXX", folder_length,
           output, output + folder_length);
  int out = mkstemp(temporary);
  if (out < 0) return fail("mkstemp");
  size_t written = 0;
  while (written < size) {
    ssize_t n = write(out, table + written, size - written);
    if (n < 0) return fail("write");
    written += (size_t)n;
  }
  mode_t mask = umask(0);
  umask(mask);
  if (fchmod(out, 0666 & ~mask) != 0) return fail("fchmod");
  if (fsync(out) != 0) return fail("fsync");
  if (close(out) != 0) return fail("close");
  if (rename(temporary, output) != 0) return fail("rename");

  char folder[4096];
  snprintf(folder, sizeof folder, "%.*s", folder_length, output);
  int dir = open(folder_length > 0 ? folder : ".",
                 O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return fail("open folder");
  if (fsync(dir) != 0) return fail("fsync folder");
  close(dir);
  free(table);
  return 0;
}
