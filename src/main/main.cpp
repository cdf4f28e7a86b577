#include <csignal>
#include <string>
#include <vector>

#include "main/run.h"

int main(int argc, char** argv) {
  // A closed standard output is reported as a write error instead of a
  // silent death by signal halfway through the output.
  std::signal(SIGPIPE, SIG_IGN);
  return zelkon::run(std::vector<std::string>(argv + 1, argv + argc));
}
