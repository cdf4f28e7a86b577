#include <unistd.h>

#include <csignal>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/fs.h"
#include "main/run.h"

namespace {

// Nothing that escapes a command may end the process by terminate: it is
// reported like any other failure. Out of memory is told without asking
// for more.
int report_escaped(std::string_view report) {
  (void)zelkon::fs::write_to_stream(STDERR_FILENO, report);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard output is reported as a write error instead of a
  // silent death by signal halfway through the output.
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a write beyond the file-size limit fails with EFBIG and is
  // reported, instead of killing the run between two steps.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return zelkon::run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    return report_escaped("Error: out of memory\n");
  } catch (const std::exception& e) {
    return report_escaped(zelkon::format_report({e.what(), nullptr}));
  } catch (...) {
    return report_escaped("Error: unexpected failure\n");
  }
}
