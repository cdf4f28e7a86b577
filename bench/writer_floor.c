/* The least work a writing command can do while the store keeps its
 * registry in one file: for each file named, read it whole, write it to a
 * temporary file beside it, flush that, rename it over the file and flush
 * the directory. The files end as they began, so a benchmark may run it
 * again and again on the same store.
 * The bytes are read the cheapest way there is, by mapping the file.
 * usage: writer_floor FILE... */
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static void die(const char *what, const char *path) {
  perror(path);
  fprintf(stderr, "writer_floor: %s failed\n", what);
  exit(1);
}

/* The file's bytes as the cheapest read gives them: its pages in the page
 * cache mapped, with no copy and no fresh memory to fault in. */
static const char *read_whole(const char *path, size_t *size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) die("open", path);
  *size = (size_t)st.st_size;
  if (*size == 0) {
    close(fd);
    return "";
  }
  void *bytes = mmap(NULL, *size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (bytes == MAP_FAILED) die("mmap", path);
  close(fd);
  return bytes;
}

static void replace(const char *path) {
  size_t size;
  const char *bytes = read_whole(path, &size);
  char temporary[4096];
  snprintf(temporary, sizeof temporary, "%s.floor.tmp", path);
  int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) die("create", temporary);
  for (size_t done = 0; done < size;) {
    ssize_t n = write(fd, bytes + done, size - done);
    if (n <= 0) die("write", temporary);
    done += (size_t)n;
  }
  if (fsync(fd) != 0) die("fsync", temporary);
  close(fd);
  if (size > 0) munmap((void *)bytes, size);
  if (rename(temporary, path) != 0) die("rename", temporary);
  char copy[4096];
  snprintf(copy, sizeof copy, "%s", path);
  int dir = open(dirname(copy), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || fsync(dir) != 0) die("fsync of the directory", path);
  close(dir);
}

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) replace(argv[i]);
  return 0;
}
