// Runs the real zelkon binary and captures what it prints.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelkon::testing {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

struct RunOptions {
  // Variables to set (a value) or remove (std::nullopt) in the child's
  // environment; the rest is inherited.
  std::map<std::string, std::optional<std::string>> env;
  std::string cwd;  // empty: inherit
  // Close the read end of standard output before the child writes.
  bool close_stdout = false;
};

RunResult run_zelkon(const std::vector<std::string>& args,
                     const RunOptions& options = {});

// Any program, found through PATH.
RunResult run_program(const std::vector<std::string>& argv,
                      const RunOptions& options = {});

}  // namespace zelkon::testing
