// What another user can do to a store: read what its modes let him read,
// and nothing else. He can hold no lock that a writer of the store's owner
// waits for, and a widget directory he keeps from being listed hides no
// other widget from search. Needs root, to be another user.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/store_check.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

namespace stdfs = std::filesystem;

constexpr uid_t NOBODY = 65534;

// Lets every user reach the workspace, as a home directory of mode 0755
// would.
void open_the_way(const Workspace& ws) {
  for (stdfs::path p = ws.root(); p != p.root_path(); p = p.parent_path()) {
    struct stat st;
    if (::stat(p.c_str(), &st) == 0 && (st.st_mode & 0005) != 0005) {
      ::chmod(p.c_str(), (st.st_mode & 07777) | 0755);
    }
  }
}

// What the other user got hold of: shared locks on everything of the
// store that he could open, held until killed.
struct Holder {
  pid_t pid = -1;
  int held = 0;
  int lock_files_opened = 0;
};

Holder hold_everything_as_nobody(const std::string& root) {
  int report[2];
  EXPECT_EQ(::pipe(report), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 ||
        ::setuid(NOBODY) != 0) {
      ::_exit(1);
    }
    int counts[2] = {0, 0};
    std::vector<std::string> paths{root};
    std::error_code ec;
    for (auto it = stdfs::recursive_directory_iterator(
             root, stdfs::directory_options::skip_permission_denied, ec);
         it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
      paths.push_back(it->path().string());
    }
    for (const std::string& path : paths) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
      if (fd < 0) continue;
      if (stdfs::path(path).filename() == "zelkon.lock") ++counts[1];
      if (::flock(fd, LOCK_SH | LOCK_NB) == 0) ++counts[0];
    }
    (void)!::write(report[1], counts, sizeof counts);
    ::close(report[1]);
    ::pause();
    ::_exit(0);
  }
  ::close(report[1]);
  Holder holder{pid};
  int counts[2] = {0, 0};
  if (::read(report[0], counts, sizeof counts) == sizeof counts) {
    holder.held = counts[0];
    holder.lock_files_opened = counts[1];
  }
  ::close(report[0]);
  return holder;
}

// A writer that waited for ever would hang the suite: each is stopped
// after a minute, far beyond its usual run, and then counts as waiting.
RunResult run_unless_waiting(const Workspace& ws,
                             const std::vector<std::string>& args) {
  std::vector<std::string> argv{"timeout", "60", ZELKON_BINARY};
  for (const std::string& a : ws.args(args)) argv.push_back(a);
  return run_program(argv, ws.options());
}

TEST(AnotherUser, HoldsNoLockThatAWriterWaitsFor) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user needs root";
  Workspace ws;
  ws.install(SAMPLE_ID, "1.0.0");
  ws.install(SAMPLE_ID, "2.0.0");
  const std::string third = ws.source(SAMPLE_ID, "3.0.0");
  open_the_way(ws);
  const Holder holder = hold_everything_as_nobody(ws.root());
  ASSERT_GT(holder.pid, 0);
  // The roots, the plugins directory and the registry files at least.
  EXPECT_GE(holder.held, 4) << "the other user locked too little to tell";
  EXPECT_EQ(holder.lock_files_opened, 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"install", third}, {"enable", SAMPLE_ID},
        {"rollback", SAMPLE_ID}, {"disable", SAMPLE_ID}, {"remove", SAMPLE_ID}}) {
    const RunResult r = run_unless_waiting(ws, args);
    EXPECT_EQ(r.status, 0) << args[0] << (r.status == 124 ? " waited" : "")
                           << " " << r.err;
  }
  ::kill(holder.pid, SIGKILL);
  ::waitpid(holder.pid, nullptr, 0);
}

// One widget directory that search cannot list is passed over, as a
// version whose manifest cannot be read is; info names it.
TEST(AnotherUser, SearchPassesOverAWidgetDirectoryItCannotList) {
  if (::geteuid() != 0) GTEST_SKIP() << "an unlistable directory needs root";
  Workspace ws;
  ws.install(SAMPLE_ID, "1.0.0");
  ws.install("org.example.other", "1.0.0");
  open_the_way(ws);
  const std::string hidden = ws.root() + "/plugins/org.example.other";
  ::chmod(hidden.c_str(), 0700);
  const auto as_nobody = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv{"setpriv", "--reuid=65534", "--regid=65534",
                                  "--clear-groups", ZELKON_BINARY, "--root",
                                  ws.root()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv);
  };
  const RunResult search = as_nobody({"search", "org.example"});
  EXPECT_EQ(search.status, 0) << search.err;
  auto hits = parse_json(search.out);
  ASSERT_TRUE(hits && hits->is_array()) << search.out;
  ASSERT_EQ(hits->size(), 1u) << search.out;
  EXPECT_EQ((*hits)[0]["id"], SAMPLE_ID);
  const RunResult info = as_nobody({"info", "org.example.other"});
  EXPECT_EQ(info.status, 1);
  EXPECT_EQ(info.err, "Error: cannot list the widget directory " + hidden +
                          "\n\nCaused by:\n    Permission denied (os error 13)\n");
}

}  // namespace
}  // namespace zelkon::testing
