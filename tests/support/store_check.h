// A store in a temporary directory for the tests of zelkon's promises under
// races, kills and injected faults, and the check of those promises.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/json.h"
#include "support/run.h"
#include "support/snapshot.h"
#include "support/temp_dir.h"

namespace zelkon::testing {

// The digest of the widget tree that each "ID@VERSION" was installed from.
using KnownDigests = std::map<std::string, std::string>;

// What is wrong with the store at `root` (given as --root), one problem a
// line; empty when nothing is. A store is sound when
// - installations.json and enabled.json, where present, parse and have the
//   shape zelkon writes;
// - every version directory is a whole copy of the tree it was installed
//   from (never half copied, never half deleted), and its recorded digest,
//   where one is recorded, is its digest;
// - a widget directory holds a directory for every version recorded for it.
std::string store_problems(const std::string& root, const KnownDigests& known);

// `problems` without the lines in `expected`, for a store damaged on
// purpose before a run that repairs it.
std::string problems_besides(const std::string& problems,
                             const std::vector<std::string>& expected);

// The paths that killed or failed runs may leave for the next writer to
// clear: ".staging-" and ".trash-" directories, ".tmp" files, and our
// scratch directories under `tmpdir`.
std::vector<std::string> leftovers(const std::string& root,
                                   const std::string& tmpdir);

// A snapshot of the store without those leftovers.
Snapshot settled_snapshot(const std::string& root);
// `shot` without the leftovers, as settled_snapshot takes it.
Snapshot settled(Snapshot shot);

// A temporary directory holding a store, a private TMPDIR and the widget
// sources installed into the store.
class Workspace {
 public:
  Workspace();
  // One in `parent` (a file system of the test's choice) rather than in
  // $TMPDIR.
  explicit Workspace(const std::string& parent);

  const std::string& root() const { return root_; }
  const std::string& tmpdir() const { return tmpdir_; }

  // Sets a variable for every later run.
  void set_env(const std::string& name, const std::string& value) {
    env_[name] = value;
  }

  // `args` after --root, with TMPDIR pointing at tmpdir() and `env` added.
  std::vector<std::string> args(const std::vector<std::string>& args) const;
  RunOptions options(const RunOptions::Env& env = {}) const;
  RunResult run(const std::vector<std::string>& args,
                const RunOptions::Env& env = {}) const;
  // run(args), failing the test unless it exits 0.
  void expect_success(const std::vector<std::string>& args) const;

  // The store's registry files as registry_file reads them.
  Json installations() const;
  Json enabled() const;

  // A widget source for ID@VERSION with `files` extra files of `size`
  // bytes, written once; its digest becomes known.
  std::string source(const std::string& id, const std::string& version,
                     int files = 0, size_t size = 0);
  // A .zip beside the store holding the tree `source` at its top, made by
  // the zip tool; its path, or "" (and a failed test).
  std::string zip_of(const std::string& source) const;
  // `id`@`version` installed from source(); fails the test otherwise.
  void install(const std::string& id, const std::string& version,
               int files = 0, size_t size = 0);

  // Copies the store aside under `name`; its path.
  std::string save_store(const std::string& name) const;
  // Replaces the store with a copy of a saved one, and empties TMPDIR.
  void load_store(const std::string& saved) const;

  std::string problems() const { return store_problems(root_, known_); }
  std::vector<std::string> leftovers() const {
    return testing::leftovers(root_, tmpdir_);
  }

 private:
  TempDir dir_;
  std::string root_;
  std::string tmpdir_;
  KnownDigests known_;
  RunOptions::Env env_;
};

// ASAN_OPTIONS as this run has them, with the leak check at exit turned
// off: on this build that check costs more than a short run itself, so
// loops turn it off for the runs that take paths other suites check.
std::string asan_options_without_leak_check();

// The test's own parse of a registry file; null when the file is missing,
// a failed test when it does not parse.
Json registry_file(const std::string& path);

}  // namespace zelkon::testing
