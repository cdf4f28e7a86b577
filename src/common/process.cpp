#include "common/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "common/fs.h"

extern char** environ;

namespace zelkon {

namespace {

using Clock = std::chrono::steady_clock;

// posix_spawn's two settings objects, released on every path.
struct SpawnSettings {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;

  SpawnSettings() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
};

// The child leads a process group of its own, so that a kill at the limit
// also reaches whatever it started; those could otherwise outlive us. It
// gets an empty signal mask whatever ours is, and the null device on all
// three standard streams: nothing it writes is read, and with no pipe there
// is nothing for a lingering grandchild to hold open.
bool configure(SpawnSettings& settings, int null_fd) {
  sigset_t none;
  sigemptyset(&none);
  return posix_spawnattr_setflags(
             &settings.attributes,
             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK) == 0 &&
         posix_spawnattr_setpgroup(&settings.attributes, 0) == 0 &&
         posix_spawnattr_setsigmask(&settings.attributes, &none) == 0 &&
         posix_spawn_file_actions_adddup2(&settings.actions, null_fd, 0) ==
             0 &&
         posix_spawn_file_actions_adddup2(&settings.actions, null_fd, 1) ==
             0 &&
         posix_spawn_file_actions_adddup2(&settings.actions, null_fd, 2) == 0;
}

// The child's pid, or -1 when it could not be started.
pid_t start(const std::string& program, const std::vector<std::string>& args) {
  auto null_device = fs::open("/dev/null", O_RDWR);
  if (!null_device) return -1;
  SpawnSettings settings;
  if (!configure(settings, null_device->get())) return -1;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, program.c_str(), &settings.actions,
                   &settings.attributes, argv.data(), environ) != 0) {
    return -1;
  }
  return pid;
}

enum class Ending { SUCCEEDED, FAILED, STILL_RUNNING };

Ending ending_of(int wait_status) {
  return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0
             ? Ending::SUCCEEDED
             : Ending::FAILED;
}

// Polls rather than blocks, so the deadline needs no signal handler or
// timer; the pause grows from a millisecond, which keeps the common quick
// exit quick.
Ending wait_until(pid_t pid, Clock::time_point deadline) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    int status;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) return ending_of(status);
    if (ended < 0 && errno != EINTR) return Ending::FAILED;
    const auto now = Clock::now();
    if (now >= deadline) return Ending::STILL_RUNNING;
    std::this_thread::sleep_for(
        std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

void kill_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  // In case it moved to another group before we got here.
  ::kill(pid, SIGKILL);
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// While it lives, SIGCHLD has its default disposition. A parent may hand
// it to us ignored, and then the system reaps our child itself, so that
// waitpid finds no child and a program that succeeded would count as failed.
// The child inherits the default too, as it would from a plain shell.
class DefaultChildSignal {
 public:
  DefaultChildSignal() {
    struct sigaction by_default = {};
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    ::sigaction(SIGCHLD, &by_default, &saved_);
  }
  ~DefaultChildSignal() { ::sigaction(SIGCHLD, &saved_, nullptr); }
  DefaultChildSignal(const DefaultChildSignal&) = delete;
  DefaultChildSignal& operator=(const DefaultChildSignal&) = delete;

 private:
  struct sigaction saved_ = {};
};

}  // namespace

bool exits_successfully(const std::string& program,
                        const std::vector<std::string>& args,
                        std::chrono::milliseconds limit) {
  const DefaultChildSignal reaped_by_us;
  const pid_t pid = start(program, args);
  if (pid < 0) return false;
  const Ending ending = wait_until(pid, Clock::now() + limit);
  if (ending == Ending::STILL_RUNNING) kill_and_reap(pid);
  return ending == Ending::SUCCEEDED;
}

}  // namespace zelkon
