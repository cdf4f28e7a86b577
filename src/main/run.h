// The run from command line to exit status.
#pragma once

#include <string>
#include <vector>

namespace zelkon {

// Parses `args` (without the program name), prepares the store, runs the
// command and prints its result or error report. Returns the exit status:
// 0 success, 1 failure of the command, 2 usage error, or what the command's
// row makes of its printed result (verify: 3 when it found a problem).
int run(const std::vector<std::string>& args);

}  // namespace zelkon
