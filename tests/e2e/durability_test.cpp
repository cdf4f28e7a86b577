// What a power cut would lose: each run writes the seam's trace, and a
// model of the disk replays it, keeping apart what was flushed and what
// still sat in memory. A reported change must need nothing unflushed, and
// a registry file must never name what a power cut could take away.
#include <gtest/gtest.h>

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
    if (op == "create") {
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

}  // namespace
}  // namespace zelkon::testing
