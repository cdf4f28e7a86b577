#include <csignal>
#include <string>
#include <vector>

#include "main/run.h"

int main(int argc, char** argv) {
  // A closed standard output is reported as a write error instead of a
  // silent death by signal halfway through the output.
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a write beyond the file-size limit fails with EFBIG and is
  // reported, instead of killing the run between two steps.
  std::signal(SIGXFSZ, SIG_IGN);
  return zelkon::run(std::vector<std::string>(argv + 1, argv + argc));
}
