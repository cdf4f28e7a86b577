#include "common/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "support/temp_dir.h"

namespace zelkon {
namespace {

using testing::TempDir;
using testing::write_file;
using namespace std::chrono_literals;

// Far beyond what any script here needs, unless it is meant to hang.
constexpr auto PATIENT = 60s;

class ProcessTest : public ::testing::Test {
 protected:
  // An executable shell script in the temporary directory.
  std::string script(const std::string& body) {
    const std::string path = temp / ("script" + std::to_string(++count));
    write_file(path, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }

  TempDir temp;
  int count = 0;
};

TEST_F(ProcessTest, OnlyANormalExitWithStatusZeroSucceeds) {
  const struct {
    const char* body;
    bool succeeds;
  } cases[] = {
      {"exit 0", true},
      {"exit 1", false},
      {"exit 255", false},
      {"kill -KILL $$", false},
      {R"([ "$#" = 1 ] && [ "$1" = --version ])", true},
      // More than any pipe holds, on both streams, must not stall it.
      {"head -c 4000000 /dev/zero; head -c 4000000 /dev/zero >&2", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exits_successfully(script(c.body), {"--version"}, PATIENT),
              c.succeeds)
        << c.body;
  }
}

TEST_F(ProcessTest, InputIsTheNullDeviceWhateverOursIs) {
  // Our own input becomes a pipe for the call, so that an inherited one
  // would show.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const int saved_input = ::dup(STDIN_FILENO);
  ::dup2(pipe_fds[0], STDIN_FILENO);
  const bool reads_null = exits_successfully(
      script(R"sh([ "$(readlink /proc/$$/fd/0)" = /dev/null ])sh"), {},
      PATIENT);
  ::dup2(saved_input, STDIN_FILENO);
  for (int fd : {saved_input, pipe_fds[0], pipe_fds[1]}) ::close(fd);
  EXPECT_TRUE(reads_null);
}

TEST_F(ProcessTest, ProgramThatCannotStartIsAFailure) {
  write_file(temp / "not-executable", "#!/bin/sh\nexit 0\n");
  for (const std::string& program :
       {temp / "not-executable", temp / "missing", temp.path(),
        std::string("zelkon-test-no-such-program")}) {
    EXPECT_FALSE(exits_successfully(program, {}, PATIENT)) << program;
  }
}

// The state letter of a process from /proc, or 0 when it is gone.
char process_state(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const size_t end_of_name = line.rfind(')');
  return end_of_name + 2 < line.size() ? line[end_of_name + 2] : 0;
}

TEST_F(ProcessTest, AtTheLimitEverythingItStartedIsKilled) {
  const std::string pid_file = temp / "grandchild.pid";
  const std::string hangs =
      script("/bin/sleep 60 &\necho $! > " + pid_file + "\nwait");
  EXPECT_FALSE(exits_successfully(hangs, {}, 2s));

  const std::string pid = testing::read_file(pid_file);
  ASSERT_FALSE(pid.empty());
  // Reaping the orphan is up to whoever adopted it; dead is enough.
  char state = process_state(pid.substr(0, pid.find('\n')));
  for (int i = 0; i < 100 && state != 0 && state != 'Z'; ++i) {
    std::this_thread::sleep_for(50ms);
    state = process_state(pid.substr(0, pid.find('\n')));
  }
  EXPECT_TRUE(state == 0 || state == 'Z') << "state " << state;
}

}  // namespace
}  // namespace zelkon
