// What a power cut would lose: each run writes the seam's trace, and a
// model of the disk replays it, keeping apart what was flushed and what
// still sat in memory. A reported change must need nothing unflushed, and
// a registry file must never name what a power cut could take away.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/temp_dir.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) {
    fields.push_back(field);
  }
  return fields;
}

std::string parent_of(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

bool is_within(const std::string& path, const std::string& dir) {
  return path == dir || path.starts_with(dir + "/");
}

// The disk as the trace leaves it: the files whose contents, and the names
// whose presence or absence in their directory, are not yet flushed.
class PowerCutModel {
 public:
  // `plugins` holds the widgets; `registry` names the registry files.
  PowerCutModel(std::string plugins, std::set<std::string> registry)
      : plugins_(std::move(plugins)), registry_(std::move(registry)) {}

  // Applies one trace line; a rule broken on the way is kept.
  void apply(const std::string& line) {
    const auto f = split_tabs(line);
    ASSERT_GE(f.size(), 2u) << line;
    const std::string& op = f[0];
    if (op == "create" || op == "link") {
      unflushed_names_.insert(f[1]);
      unflushed_data_.insert(f[1]);
    } else if (op == "write" || op == "chmod") {
      unflushed_data_.insert(f[1]);
    } else if (op == "fsync") {
      flush(f[1]);
    } else if (op == "syncfs") {
      unflushed_data_.clear();
      unflushed_names_.clear();
    } else if (op == "mkdir" || op == "unlink" || op == "rmdir") {
      unflushed_names_.insert(f[1]);
      if (op != "mkdir") erase_within(unflushed_data_, f[1]);
    } else if (op == "rename") {
      ASSERT_EQ(f.size(), 3u) << line;
      rename(f[1], f[2]);
    } else {
      ADD_FAILURE() << "unknown operation in the trace: " << line;
    }
  }

  // What a successful run may not leave unflushed: the registry files and
  // the widgets they name, but not the scratch names among the widgets,
  // whose loss the next run clears up anyway.
  std::vector<std::string> lost_at_power_cut() const {
    std::vector<std::string> lost;
    for (const std::string& p : unflushed_data_) {
      if (in_store(p)) lost.push_back("contents of " + p);
    }
    for (const std::string& p : unflushed_names_) {
      if (in_store(p)) lost.push_back("directory entry " + p);
    }
    return lost;
  }

  const std::vector<std::string>& broken_rules() const { return broken_; }

 private:
  void flush(const std::string& path) {
    unflushed_data_.erase(path);
    std::erase_if(unflushed_names_, [&](const std::string& name) {
      return parent_of(name) == path;
    });
  }

  void rename(const std::string& from, const std::string& to) {
    // A file put in place under its final name must already hold its
    // contents on disk, or a power cut leaves the name on an empty file.
    if (unflushed_data_.contains(from)) {
      broken_.push_back("renamed before its contents were flushed: " + from +
                        " -> " + to);
    }
    // A registry file names versions: nothing it may name can be lost.
    if (registry_.contains(to)) {
      for (const std::string& lost : lost_at_power_cut()) {
        broken_.push_back(to + " replaced while unflushed: " + lost);
      }
    }
    move_within(unflushed_data_, from, to);
    move_within(unflushed_names_, from, to);
    unflushed_names_.insert(from);
    unflushed_names_.insert(to);
  }

  static void erase_within(std::set<std::string>& paths,
                           const std::string& dir) {
    std::erase_if(paths, [&](const std::string& p) { return is_within(p, dir); });
  }

  static void move_within(std::set<std::string>& paths, const std::string& from,
                          const std::string& to) {
    std::vector<std::string> moved;
    for (const std::string& p : paths) {
      if (is_within(p, from)) moved.push_back(to + p.substr(from.size()));
    }
    erase_within(paths, from);
    paths.insert(moved.begin(), moved.end());
  }

  bool in_store(const std::string& path) const {
    if (registry_.contains(path)) return true;
    return is_within(path, plugins_) &&
           path.find("/.staging-") == std::string::npos;
  }

  std::string plugins_;
  std::set<std::string> registry_;
  std::set<std::string> unflushed_data_;
  std::set<std::string> unflushed_names_;
  std::vector<std::string> broken_;
};

class Durability : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "tmp");
    write_widget(dir_ / "clock");
  }

  // Runs zelkon with the trace on and checks the run against the model.
  // The trace must have seen the run's flushes, or the check proves
  // nothing.
  void run_and_check(const std::vector<std::string>& command) {
    const std::string trace = dir_ / "trace";
    std::filesystem::remove(trace);
    std::vector<std::string> args{"--root", root_};
    args.insert(args.end(), command.begin(), command.end());
    auto run = run_zelkon(
        args, {.env = {{"TMPDIR", dir_ / "tmp"}, {"ZELKON_TRACE", trace}}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string root = std::filesystem::canonical(root_);
    PowerCutModel model(root + "/plugins", {root + "/installations.json",
                                            root + "/config/enabled.json"});
    std::stringstream lines(read_file(trace));
    int flushes = 0;
    for (std::string line; std::getline(lines, line);) {
      model.apply(line);
      flushes += line.starts_with("fsync") || line.starts_with("syncfs");
    }
    EXPECT_GT(flushes, 0) << "no flush in the trace of " << args[2];
    for (const std::string& broken : model.broken_rules()) {
      ADD_FAILURE() << args[2] << ": " << broken;
    }
    for (const std::string& lost : model.lost_at_power_cut()) {
      ADD_FAILURE() << args[2] << " reported success, yet a power cut loses "
                    << lost;
    }
  }

  TempDir dir_;
  const std::string root_ = dir_ / "store";
};

TEST_F(Durability, InstallEnableAndRemoveNeedNothingUnflushed) {
  run_and_check({"install", dir_ / "clock"});
  run_and_check({"enable", "org.example.clock"});
  run_and_check({"disable", "org.example.clock"});
  run_and_check({"remove", "org.example.clock"});
}

// The model must be able to refuse: each of these traces breaks a rule
// that a run could break, and the model names it.
TEST(PowerCutModelRefuses, EveryOrderThatAPowerCutPunishes) {
  const std::string p = "/s/plugins", reg = "/s/installations.json";
  struct Case {
    const char* what;
    std::vector<std::string> trace;
  } cases[] = {
      {"a file renamed into place before its contents were flushed",
       {"create\t/s/plugins/a/.staging-x/payload/f",
        "write\t/s/plugins/a/.staging-x/payload/f",
        "rename\t/s/plugins/a/.staging-x/payload\t/s/plugins/a/1"}},
      {"a registry file renamed into place before its contents were flushed",
       {"create\t/s/installations.json.tmp",
        "write\t/s/installations.json.tmp",
        "rename\t/s/installations.json.tmp\t" + reg}},
      {"a registry that names a version whose directory entry is unflushed",
       {"mkdir\t/s/plugins/a", "mkdir\t/s/plugins/a/1",
        "syncfs\t/s/plugins", "rename\t/s/plugins/a/.staging-x/p\t/s/plugins/a/2",
        "create\t/s/installations.json.tmp", "fsync\t/s/installations.json.tmp",
        "rename\t/s/installations.json.tmp\t" + reg}},
      {"a removal not flushed before the registry is written",
       {"rmdir\t/s/plugins/a/1", "create\t/s/installations.json.tmp",
        "fsync\t/s/installations.json.tmp",
        "rename\t/s/installations.json.tmp\t" + reg}},
      {"a name linked into the store and never flushed",
       {"link\t/s/plugins/a/.trash-x.zelkon", "create\t/s/r.tmp",
        "fsync\t/s/r.tmp", "rename\t/s/r.tmp\t" + reg}},
  };
  for (const Case& c : cases) {
    PowerCutModel model(p, {reg});
    for (const std::string& line : c.trace) model.apply(line);
    EXPECT_FALSE(model.broken_rules().empty() &&
                 model.lost_at_power_cut().empty())
        << "the model accepts " << c.what;
  }
  // And it accepts the same steps in a safe order, so the refusals above
  // are about order, not about the operations themselves.
  PowerCutModel safe(p, {reg});
  for (const std::string& line : std::vector<std::string>{
           "create\t/s/plugins/a/.staging-x/payload/f",
        "write\t/s/plugins/a/.staging-x/payload/f", "syncfs\t/s/plugins",
        "rename\t/s/plugins/a/.staging-x/payload\t/s/plugins/a/1",
        "fsync\t/s/plugins/a", "create\t/s/installations.json.tmp",
        "fsync\t/s/installations.json.tmp",
        "rename\t/s/installations.json.tmp\t" + reg, "fsync\t/s"}) {
    safe.apply(line);
  }
  EXPECT_TRUE(safe.broken_rules().empty());
  EXPECT_TRUE(safe.lost_at_power_cut().empty());
}

// One flush or rename, as the seam's trace claims it or the kernel saw it.
struct TraceStep {
  std::string op;  // "flush", "rename" or "link"
  std::string path;
  bool operator==(const TraceStep&) const = default;
};

// The flushes and renames of a seam trace, in order.
std::vector<TraceStep> seam_steps(const std::string& trace) {
  std::vector<TraceStep> steps;
  std::stringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const auto f = split_tabs(line);
    if (f[0] == "fsync" || f[0] == "syncfs") steps.push_back({"flush", f[1]});
    if (f[0] == "rename") steps.push_back({"rename", f[2]});
    if (f[0] == "link") steps.push_back({"link", f[1]});
  }
  return steps;
}

// The text between the first `open` after `from` and its `close`.
std::string between(const std::string& s, size_t from, char open, char close) {
  const size_t a = s.find(open, from);
  const size_t b = a == std::string::npos ? a : s.find(close, a + 1);
  return b == std::string::npos ? "" : s.substr(a + 1, b - a - 1);
}

// The successful flushes and renames that strace saw, in order. strace -y
// prints a descriptor with its path (`fsync(3</a/b>)`); a rename's target
// is its last quoted argument, joined to its descriptor where it has one.
std::vector<TraceStep> kernel_steps(const std::string& strace_output) {
  std::vector<TraceStep> steps;
  std::stringstream lines(strace_output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.ends_with("= 0")) continue;
    const size_t call = line.find_first_not_of("0123456789 ");
    if (call == std::string::npos) continue;
    const std::string rest = line.substr(call);
    if (rest.starts_with("fsync(") || rest.starts_with("fdatasync(") ||
        rest.starts_with("syncfs(")) {
      steps.push_back({"flush", between(rest, 0, '<', '>')});
    } else if (rest.starts_with("rename") || rest.starts_with("link")) {
      const size_t last_quote = rest.rfind('"');
      const size_t open_quote = rest.rfind('"', last_quote - 1);
      std::string target =
          rest.substr(open_quote + 1, last_quote - open_quote - 1);
      if (!target.starts_with("/")) {
        // renameat(olddirfd, "old", newdirfd</dir>, "new", ...)
        const size_t dir_end = rest.rfind('>', open_quote);
        const size_t dir_start = rest.rfind('<', dir_end);
        target = rest.substr(dir_start + 1, dir_end - dir_start - 1) + "/" +
                 target;
      }
      steps.push_back({rest.starts_with("link") ? "link" : "rename", target});
    }
  }
  return steps;
}

// The names of the renames and links among `steps`, sorted.
std::vector<std::string> names_placed(const std::vector<TraceStep>& steps) {
  std::vector<std::string> names;
  for (const TraceStep& step : steps) {
    if (step.op != "flush") names.push_back(step.op + " " + step.path);
  }
  std::ranges::sort(names);
  return names;
}

// The seam's trace is what the power-cut model judges; here the kernel is
// the witness that each flush the trace claims was made, and made before
// the rename that follows it in the trace, and that the trace leaves out
// no rename or link that the kernel made.
TEST_F(Durability, EveryFlushTheTraceClaimsReachedTheKernelBeforeItsRename) {
  const std::vector<std::vector<std::string>> commands{
      {"install", dir_ / "clock"},
      {"enable", "org.example.clock"},
      {"disable", "org.example.clock"},
      {"remove", "org.example.clock"}};
  for (const auto& command : commands) {
    const std::string trace = dir_ / "trace", seen = dir_ / "strace";
    std::filesystem::remove(trace);
    std::vector<std::string> argv{
        "strace", "-f", "-qq", "-y", "-o", seen,
        "-e", "trace=fsync,fdatasync,syncfs,rename,renameat,renameat2,link,linkat",
        ZELKON_BINARY, "--root", root_};
    argv.insert(argv.end(), command.begin(), command.end());
    // The leak checker cannot work under ptrace; the other tests have it.
    auto run = run_program(argv, {.env = {{"TMPDIR", dir_ / "tmp"},
                                          {"ZELKON_TRACE", trace},
                                          {"ASAN_OPTIONS", "detect_leaks=0"}}});
    ASSERT_EQ(run.status, 0) << command[0] << ": " << run.err;
    const std::vector<TraceStep> claimed = seam_steps(read_file(trace));
    const std::vector<TraceStep> made = kernel_steps(read_file(seen));
    ASSERT_TRUE(std::ranges::any_of(
        claimed, [](const TraceStep& s) { return s.op == "flush"; }))
        << command[0] << ": the trace claims no flush, so nothing is checked";
    // The claimed steps must stand in the kernel's, in the same order.
    size_t next = 0;
    for (const TraceStep& step : claimed) {
      while (next < made.size() && !(made[next] == step)) ++next;
      ASSERT_LT(next, made.size())
          << command[0] << ": the trace claims " << step.op << " of "
          << step.path << ", which the kernel did not see in that order";
      ++next;
    }
    EXPECT_EQ(names_placed(claimed), names_placed(made)) << command[0];
  }
}

}  // namespace
}  // namespace zelkon::testing
