// Runs the real zelkon binary and captures what it prints.
#pragma once

#include <sys/types.h>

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
  using Env = std::map<std::string, std::optional<std::string>>;
  Env env;
  std::string cwd;  // empty: inherit
  // Close the read end of standard output before the child writes.
  bool close_stdout = false;
  // Standard output a terminal (a pseudo-terminal that passes bytes
  // unchanged), as for a person running the command; standard error stays
  // a pipe.
  bool terminal = false;
};

RunResult run_zelkon(const std::vector<std::string>& args,
                     const RunOptions& options = {});

// Any program, found through PATH.
RunResult run_program(const std::vector<std::string>& argv,
                      const RunOptions& options = {});

// A zelkon run started in the background, for tests that race runs against
// each other or kill them. Its output goes to memory files, so any amount
// of it never blocks the run. Waited for on destruction.
class BackgroundRun {
 public:
  BackgroundRun(const std::vector<std::string>& args,
                const RunOptions& options = {});
  BackgroundRun(BackgroundRun&& other) noexcept;
  BackgroundRun& operator=(BackgroundRun&&) = delete;
  ~BackgroundRun();

  void kill(int signal);
  // Waits until the run stops itself (ZELKON_STOP_AT) or ends: true when it
  // stopped, for the test to act before it goes on (kill(SIGCONT)).
  bool wait_until_stopped();
  pid_t pid() const { return pid_; }
  // Waits for the end of the run; what it printed. Once only.
  RunResult wait();

 private:
  pid_t pid_ = -1;
  std::optional<int> ended_;  // the wait status, once wait_until_stopped saw it
  int out_fd_ = -1;
  int err_fd_ = -1;
};

}  // namespace zelkon::testing
