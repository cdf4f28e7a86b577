/*
 * Starts child processes with a prepared environment and collects their exit status and both
 * output streams. A foreground run reads pipes until the child's ends close and then waits for it.
 * A background run writes to memory files that are read back after it has ended, so a test can
 * signal or watch it meanwhile. Both kinds share the building of the environment, the turning of a
 * wait status into one number, and the report of a sanitizer's stop.
 */
#include "support/run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

extern char** environ;

namespace zelkon::testing {

namespace {

// The status of a run that a sanitizer stopped.
constexpr int SANITIZER_STATUS = 132;

// The test build's UBSan stops a run with an illegal instruction and no
// report. ASan's handler of that signal then reports the place of the
// fault, and every sanitizer's stop ends in one status that no run of
// zelkon ends in otherwise.
std::string with_sanitizer_reports(const std::string& options) {
  // Appended last, because a later setting overrides an earlier one: "a=1" becomes
  // "a=1:handle_sigill=1:exitcode=132".
  return options + (options.empty() ? "" : ":") + "handle_sigill=1:exitcode=" +
         std::to_string(SANITIZER_STATUS);
}

// Inherited variables that options.env names are left out first and then added back only if they
// have a value, so no name appears twice and std::nullopt removes one. ASAN_OPTIONS is held back
// and always added at the end. A value from the options replaces the inherited one, and the
// reporting settings are joined to whichever is left.
std::vector<std::string> child_environment(const RunOptions& options) {
  std::vector<std::string> env;
  std::string asan;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "ASAN_OPTIONS") asan = entry.substr(name.size() + 1);
    if (!options.env.contains(name) && name != "ASAN_OPTIONS") env.push_back(entry);
  }
  for (const auto& [name, value] : options.env) {
    if (name == "ASAN_OPTIONS") {
      asan = value.value_or("");
    } else if (value) {
      env.push_back(name + "=" + *value);
    }
  }
  env.push_back("ASAN_OPTIONS=" + with_sanitizer_reports(asan));
  return env;
}

// A run that a sanitizer stopped is shown whole in the test's output,
// whatever the test goes on to check.
void show_if_stopped(const std::vector<std::string>& argv, const RunResult& result) {
  if (result.status != SANITIZER_STATUS) return;
  std::cerr << "stopped by a sanitizer:";
  for (const std::string& arg : argv) std::cerr << " " << arg;
  std::cerr << "\n" << result.err << std::flush;
}

// The pointers lead into `strings`, which must outlive the result and stay unchanged until the
// spawn. The closing null pointer is the end mark that argv and envp need.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Reads both pipes to their end without letting either fill up.
void drain(int out_fd, int err_fd, RunResult& result) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    // A failed poll, as when a signal interrupts it, is simply tried again.
    if (::poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN: a pipe whose writer has gone may report only a hang-up,
      // and the read below is what finds the end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      // An error ends the stream just as 0 does. A pseudo-terminal's master reports EIO, not end
      // of file, once the child's side is closed.
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        // poll passes over negative descriptors, so the other stream can go on alone.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

// A normal exit keeps its code; a death by signal gives 128 plus its number, so SIGKILL (9)
// becomes 137.
int exit_status(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                : 128 + WTERMSIG(wait_status);
}

// The child's writes moved the file offset it shares with this descriptor, so reading has to go
// back to the start first.
std::string read_memory_file(int fd) {
  std::string data;
  char buffer[65536];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    data.append(buffer, static_cast<size_t>(n));
  }
  return data;
}

// Replaces the pipe `ends` with a pseudo-terminal: its master to read,
// its side for the child to write. Raw, so that what the child writes
// arrives as it wrote it, without line feeds turned into CR LF.
void use_terminal(int ends[2]) {
  int master = -1;
  int terminal = -1;
  if (::openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  termios mode{};
  ::tcgetattr(terminal, &mode);
  ::cfmakeraw(&mode);
  ::tcsetattr(terminal, TCSANOW, &mode);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
  ::close(ends[0]);
  ::close(ends[1]);
  ends[0] = master;
  ends[1] = terminal;
}

}  // namespace

// A program that cannot be started is no exception: the result keeps status -1 and `err` holds the
// reason. Only a failure to make the pipes or the terminal throws.
RunResult run_program(const std::vector<std::string>& argv_in,
                      const RunOptions& options) {
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (options.terminal) use_terminal(out_pipe);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The pipe ends are close-on-exec, but the copies dup2 makes are not, so the child keeps just
  // its descriptors 1 and 2 of them.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  if (!options.cwd.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  }
  std::vector<std::string> args = argv_in;
  std::vector<std::string> env = child_environment(options);
  auto argv = pointers(args);
  auto envp = pointers(env);
  // Closed before the spawn, so that even the child's first write finds no reader.
  if (options.close_stdout) ::close(out_pipe[0]);
  pid_t pid;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(),
                                envp.data());
  // The parent's write ends are closed right after this: while it held them, drain would never see
  // the end of either stream.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  RunResult result;
  if (rc != 0) {
    if (!options.close_stdout) ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    result.err = std::strerror(rc);
    return result;
  }
  if (options.close_stdout) {
    // drain needs two descriptors; /dev/null ends at its first read and leaves only standard error
    // to follow.
    const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    drain(null_fd, err_pipe[0], result);
  } else {
    drain(out_pipe[0], err_pipe[0], result);
  }
  // Waiting comes after draining, since a child blocked on a full pipe would never exit.
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = exit_status(status);
  show_if_stopped(args, result);
  return result;
}

BackgroundRun::BackgroundRun(const std::vector<std::string>& args,
                             const RunOptions& options) {
  out_fd_ = ::memfd_create("zelkon-out", MFD_CLOEXEC);
  err_fd_ = ::memfd_create("zelkon-err", MFD_CLOEXEC);
  if (out_fd_ < 0 || err_fd_ < 0) throw std::runtime_error("memfd failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd_, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd_, 2);
  if (!options.cwd.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  }
  std::vector<std::string> argv_strings{ZELKON_BINARY};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<std::string> env = child_environment(options);
  auto argv = pointers(argv_strings);
  auto envp = pointers(env);
  const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(),
                               envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error(std::strerror(rc));
}

BackgroundRun::BackgroundRun(BackgroundRun&& other) noexcept
    : pid_(other.pid_),
      ended_(other.ended_),
      out_fd_(other.out_fd_),
      err_fd_(other.err_fd_) {
  // With all three at -1, the destructor of the moved-from object neither waits nor closes
  // anything.
  other.pid_ = other.out_fd_ = other.err_fd_ = -1;
}

BackgroundRun::~BackgroundRun() {
  // A run left stopped by a failed test must not hang its end.
  if (pid_ > 0 && !ended_) ::kill(pid_, SIGCONT);
  // Nothing kills the run here, so destruction blocks until it ends. Waiting also reaps the child.
  if (pid_ > 0) (void)wait();
  if (out_fd_ >= 0) ::close(out_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
}

void BackgroundRun::kill(int signal) {
  // pid_ is -1 after wait(), and kill(2) with -1 would signal every process it may reach.
  if (pid_ > 0) ::kill(pid_, signal);
}

bool BackgroundRun::wait_until_stopped() {
  if (pid_ <= 0 || ended_) return false;
  int status = 0;
  while (::waitpid(pid_, &status, WUNTRACED) < 0 && errno == EINTR) {
  }
  if (WIFSTOPPED(status)) return true;
  // This waitpid has reaped the child and its status cannot be fetched again, so it is kept for
  // wait().
  ended_ = status;
  return false;
}

RunResult BackgroundRun::wait() {
  RunResult result;
  if (pid_ <= 0) return result;
  // A status that wait_until_stopped already took is used as it is, and the loop below is then
  // skipped.
  int status = ended_.value_or(0);
  while (!ended_ && ::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Marks the run as collected: a further call returns a default result with status -1, and the
  // destructor does not wait again.
  pid_ = -1;
  result.status = exit_status(status);
  result.out = read_memory_file(out_fd_);
  result.err = read_memory_file(err_fd_);
  show_if_stopped({ZELKON_BINARY}, result);
  return result;
}

RunResult run_zelkon(const std::vector<std::string>& args,
                     const RunOptions& options) {
  std::vector<std::string> argv{ZELKON_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, options);
}

}  // namespace zelkon::testing
