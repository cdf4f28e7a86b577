/* Times two commands against each other, run in turn A B A B ..., and prints
 * the median wall time of each, the median of the per-pair ratios A/B and
 * the largest peak memory of A.
 *
 * usage: pair_timer RUNS 'SETUP' 'COMMAND_A' 'COMMAND_B'
 *
 * SETUP runs untimed through /bin/sh before every single run ("" for none).
 * A command without shell syntax is started directly, so the figures hold no
 * shell start-up; one with any of |&;<>$*?'"` goes through /bin/sh -c. */
#define _GNU_SOURCE
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* Runs one command; returns its wall time in ms, its peak RSS in *kib. */
static double run(const char *command, long *kib) {
  char *copy = strdup(command);
  char *argv[256];
  int argc = 0;
  if (strpbrk(command, "|&;<>$*?'\"`")) {
    argv[argc++] = "/bin/sh";
    argv[argc++] = "-c";
    argv[argc++] = copy;
  } else {
    for (char *w = strtok(copy, " "); w && argc < 255; w = strtok(NULL, " "))
      argv[argc++] = w;
  }
  argv[argc] = NULL;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", 01, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", 01, 0);
  const double t0 = now_ms();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &fa, NULL, argv, environ) != 0) {
    fprintf(stderr, "cannot start: %s\n", command);
    exit(2);
  }
  int status;
  struct rusage usage;
  wait4(pid, &status, 0, &usage);
  const double t1 = now_ms();
  posix_spawn_file_actions_destroy(&fa);
  free(copy);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "failed (status %d): %s\n", status, command);
    exit(1);
  }
  *kib = usage.ru_maxrss;
  return t1 - t0;
}

static void setup(const char *command) {
  if (*command && system(command) != 0) {
    fprintf(stderr, "setup failed: %s\n", command);
    exit(1);
  }
}

static int compare(const void *a, const void *b) {
  const double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}

static double median(double *v, int n) {
  qsort(v, n, sizeof *v, compare);
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int main(int argc, char **argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s RUNS SETUP COMMAND_A COMMAND_B\n", argv[0]);
    return 2;
  }
  const int runs = atoi(argv[1]);
  double *a = calloc(runs, sizeof *a), *b = calloc(runs, sizeof *b);
  double *r = calloc(runs, sizeof *r);
  long kib, peak = 0;
  setup(argv[2]);
  run(argv[3], &kib); /* warm-up */
  setup(argv[2]);
  run(argv[4], &kib);
  for (int i = 0; i < runs; ++i) {
    setup(argv[2]);
    a[i] = run(argv[3], &kib);
    if (kib > peak) peak = kib;
    setup(argv[2]);
    b[i] = run(argv[4], &kib);
    r[i] = a[i] / b[i];
  }
  printf("%10.2f ms %10.2f ms %8.2f %9ld KiB\n", median(a, runs),
         median(b, runs), median(r, runs), peak);
  return 0;
}
