/*
 * Checks a store on disk for consistency and gives tests a workspace in which to run commands
 * against one. The workspace builds source widgets and notes the digest of each as it is made; the
 * checks later compare installed directories with those digests and with the registry's records.
 * Problems are gathered as lines of text, so an empty string means none was found. Saving and
 * loading copy the whole store, which lets many runs start from the same state. Names of
 * unfinished work are recognised in one place and left out of comparisons.
 */
#include "support/store_check.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "install/digest.h"
#include "support/widget.h"

namespace zelkon::testing {

namespace stdfs = std::filesystem;

namespace {

bool is_leftover_name(const std::string& name) {
  return name.starts_with(".staging-") || name.starts_with(".trash-") ||
         name.ends_with(".tmp");
}

// zelkon's scratch directories: "zelkon-" and six characters.
bool is_scratch_name(const std::string& name) {
  // The prefix takes 7 characters, so the whole name has 13, and no further dash may follow:
  // "zelkon-Ab12Cd" matches, "zelkon-a-b123" does not.
  return name.starts_with("zelkon-") && name.size() == 13 &&
         name.find('-', 7) == std::string::npos;
}

bool is_hex_digest(const Json& value) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  // Upper-case digits are refused.
  return text.size() == 64 &&
         text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Parses `path` when it exists; a problem line otherwise.
std::optional<Json> parse_registry(const std::string& path,
                                   std::string& problems) {
  // A registry file not written yet counts as an empty one and is no problem.
  if (!stdfs::exists(path)) return Json::object();
  auto parsed = parse_json(read_file(path));
  if (!parsed) {
    problems += path + " does not parse: " + parsed.error().message + "\n";
    return std::nullopt;
  }
  if (!parsed->is_object()) {
    problems += path + " is not an object\n";
    return std::nullopt;
  }
  return *parsed;
}

void check_entry(const std::string& id, const Json& entry,
                 std::string& problems) {
  const auto versions = entry.find("versions");
  // On anything but an object find gives end(), so the lookup above may come before this test.
  if (!entry.is_object() || versions == entry.end() || !versions->is_array()) {
    problems += "entry " + id + " is malformed\n";
    return;
  }
  // A widget with no active version, whether null or absent, has nothing to match. Otherwise one
  // well-formed record must carry the active version.
  bool active_recorded = entry.value("active", Json()).is_null();
  for (const Json& record : *versions) {
    if (!record.is_object() || !record.value("version", Json()).is_string() ||
        !is_hex_digest(record.value("sha256", Json()))) {
      problems += "entry " + id + " has a malformed record\n";
      // A malformed record cannot vouch for the active version, so one fault here may add a second
      // line below.
      continue;
    }
    if (record["version"] == entry.value("active", Json())) {
      active_recorded = true;
    }
  }
  if (!active_recorded) problems += "entry " + id + " is active at no record\n";
}

void check_enabled(const Json& enabled, std::string& problems) {
  for (const auto& [id, version] : enabled.items()) {
    if (!version.is_string()) problems += "enabled " + id + " is no string\n";
  }
}

// Hashes the directory once and compares the result with two sources: the digest noted when the
// source was made, and the registry's record if there is one. `key` is "ID@VERSION". A tree that
// cannot be hashed gets one line and no comparisons.
void check_version_directory(const std::string& dir, const std::string& key,
                             const Json* record, const KnownDigests& known,
                             std::string& problems) {
  auto sha = digest(dir);
  if (!sha) {
    problems += dir + " cannot be hashed: " + sha.error().message + "\n";
    return;
  }
  const auto source = known.find(key);
  if (source == known.end()) {
    problems += dir + " was never installed\n";
  } else if (*sha != source->second) {
    problems += dir + " is not a whole copy of its source\n";
  }
  if (record && (*record)["sha256"] != *sha) {
    problems += dir + " does not match its recorded digest\n";
  }
}

// The record of `version` in `entry`, if any.
const Json* record_of(const Json* entry, const std::string& version) {
  if (!entry || !entry->contains("versions")) return nullptr;
  for (const Json& record : (*entry)["versions"]) {
    if (record.is_object() && record.value("version", Json()) == version) {
      // The pointer leads into the caller's JSON and is good only while that stays alive and
      // unchanged.
      return &record;
    }
  }
  return nullptr;
}

// The versions, as "ID@VERSION", that a remove of one version took into a
// trash in `root` before the registry stopped recording them: the next
// writer puts each back, so its record without a directory is no fault yet.
std::set<std::string> versions_in_trash(const std::string& root) {
  std::set<std::string> taken;
  for (const auto& e : stdfs::directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    // Only the mark files count, whose names start with ".trash-" and end with ".zelkon". A mark
    // that cannot be read as one excuses nothing, so its version would still be reported as
    // lacking.
    if (!name.starts_with(".trash-") || !name.ends_with(".zelkon")) continue;
    auto mark = parse_json(read_file(e.path().string()));
    if (!mark || !mark->is_object() || !mark->value("widget", Json()).is_string() ||
        !mark->value("version", Json()).is_string()) {
      continue;
    }
    taken.insert((*mark)["widget"].get<std::string>() + "@" +
                 (*mark)["version"].get<std::string>());
  }
  return taken;
}

// Compares both ways: first each directory found on disk against its digests, then each recorded
// version against the disk. `entry` is null for a widget the registry does not hold, and then only
// the first half applies.
void check_widget_directory(const std::string& dir, const std::string& id,
                            const Json* entry, const KnownDigests& known,
                            const std::set<std::string>& in_trash,
                            std::string& problems) {
  for (const auto& version : stdfs::directory_iterator(dir)) {
    const std::string name = version.path().filename().string();
    if (is_leftover_name(name)) continue;
    // is_directory follows symbolic links, so a link to a directory has to be refused separately.
    if (!version.is_directory() || version.is_symlink()) {
      problems += version.path().string() + " is not a directory\n";
      continue;
    }
    check_version_directory(version.path().string(), id + "@" + name,
                            record_of(entry, name), known, problems);
  }
  if (!entry || !entry->contains("versions")) return;
  for (const Json& record : (*entry)["versions"]) {
    const std::string version = record.value("version", "");
    if (!stdfs::exists(dir + "/" + version) && !in_trash.contains(id + "@" + version)) {
      problems += dir + " lacks its recorded version " + version + "\n";
    }
  }
}

}  // namespace

// A registry file that does not parse adds its line and the checks go on without it: the
// directories are still hashed and compared with `known`, just not with any record.
std::string store_problems(const std::string& root, const KnownDigests& known) {
  std::string problems;
  auto installations = parse_registry(root + "/installations.json", problems);
  auto enabled = parse_registry(root + "/config/enabled.json", problems);
  if (installations) {
    for (const auto& [id, entry] : installations->items()) {
      check_entry(id, entry, problems);
    }
  }
  if (enabled) check_enabled(*enabled, problems);
  const std::string plugins = root + "/plugins";
  // A run that failed to create the store's directories left none.
  if (!stdfs::is_directory(plugins)) return problems;
  const std::set<std::string> in_trash = versions_in_trash(root);
  for (const auto& widget : stdfs::directory_iterator(plugins)) {
    const std::string id = widget.path().filename().string();
    const Json* entry = nullptr;
    // The test for the id comes first because operator[] on a mutable JSON object would insert a
    // missing one.
    if (installations && installations->contains(id)) {
      entry = &(*installations)[id];
    }
    check_widget_directory(widget.path().string(), id, entry, known, in_trash,
                           problems);
  }
  return problems;
}

std::string problems_besides(const std::string& problems,
                             const std::vector<std::string>& expected) {
  std::string rest;
  size_t start = 0;
  for (size_t end; (end = problems.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string line = problems.substr(start, end - start);
    // Lines are compared whole, so an expected text must match the full problem line, without its
    // line feed. Expected lines that do not occur are not reported.
    if (std::find(expected.begin(), expected.end(), line) == expected.end()) {
      rest += line + "\n";
    }
  }
  return rest;
}

// The store is searched at every depth, but only the top level of `tmpdir`, where the scratch
// directories are made. The two places go by different name patterns.
std::vector<std::string> leftovers(const std::string& root,
                                   const std::string& tmpdir) {
  std::vector<std::string> found;
  for (const auto& e : stdfs::recursive_directory_iterator(root)) {
    if (is_leftover_name(e.path().filename().string())) {
      found.push_back(e.path().string());
    }
  }
  for (const auto& e : stdfs::directory_iterator(tmpdir)) {
    if (is_scratch_name(e.path().filename().string())) {
      found.push_back(e.path().string());
    }
  }
  return found;
}

Snapshot settled_snapshot(const std::string& root) {
  return settled(snapshot(root));
}

Snapshot settled(Snapshot shot) {
  std::erase_if(shot, [](const auto& item) {
    // Each part of the path is tested, not just the last: "plugins/.staging-x/a" goes because of
    // its middle part, so nothing inside a leftover directory stays behind in the snapshot.
    for (const auto& part : stdfs::path(item.first)) {
      if (is_leftover_name(part.string())) return true;
    }
    return false;
  });
  return shot;
}

Workspace::Workspace() : root_(dir_ / "store"), tmpdir_(dir_ / "tmp") {
  stdfs::create_directories(tmpdir_);
  stdfs::create_directories(root_);
}

Workspace::Workspace(const std::string& parent)
    : dir_(parent), root_(dir_ / "store"), tmpdir_(dir_ / "tmp") {
  stdfs::create_directories(tmpdir_);
  stdfs::create_directories(root_);
}

std::vector<std::string> Workspace::args(
    const std::vector<std::string>& args) const {
  // The root option goes before the command's own arguments, so each run works on this workspace's
  // store.
  std::vector<std::string> all{"--root", root_};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

RunOptions Workspace::options(const RunOptions::Env& env) const {
  RunOptions options;
  options.env = env_;
  // A call's own variables override the workspace's. TMPDIR is set after both, so neither can move
  // the scratch directories away from where leftovers() is pointed.
  for (const auto& [name, value] : env) options.env[name] = value;
  options.env["TMPDIR"] = tmpdir_;
  return options;
}

RunResult Workspace::run(const std::vector<std::string>& args,
                         const RunOptions::Env& env) const {
  return run_zelkon(this->args(args), options(env));
}

std::string Workspace::zip_of(const std::string& source) const {
  // The archive lies beside tmpdir_, not in it, so load_store does not delete it and it is not
  // taken for a leftover.
  const std::string archive = tmpdir_ + "/../clock.zip";
  RunOptions in_source;
  // zip runs inside the source with "." as its argument, so the entries' names are relative to the
  // widget's root.
  in_source.cwd = source;
  const RunResult zipped = run_program({"zip", "-qrX", archive, "."}, in_source);
  EXPECT_EQ(zipped.status, 0) << zipped.err;
  return zipped.status == 0 ? archive : "";
}

void Workspace::expect_success(const std::vector<std::string>& args) const {
  const RunResult r = run(args);
  EXPECT_EQ(r.status, 0) << ::testing::PrintToString(args) << r.err;
}

Json Workspace::installations() const {
  return registry_file(root_ + "/installations.json");
}

Json Workspace::enabled() const {
  return registry_file(root_ + "/config/enabled.json");
}

// A source is made once for each id and version. A later call with the same pair returns the
// existing tree, whatever `files` and `size` it passes.
std::string Workspace::source(const std::string& id, const std::string& version,
                              int files, size_t size) {
  const std::string dir = dir_ / ("sources/" + id + "@" + version);
  if (!stdfs::exists(dir)) {
    Json manifest = sample_manifest();
    manifest["id"] = id;
    manifest["version"] = version;
    write_widget(dir, manifest);
    for (int i = 0; i < files; ++i) {
      // Contents of their own, so that a file swapped for another shows.
      std::string data(size, static_cast<char>('a' + i % 26));
      // The version replaces the first bytes, so the same file differs between versions: file 0 of
      // 2.0.0 with size 100 is "2.0.0" followed by 95 times 'a'.
      data.replace(0, std::min(size, version.size()), version);
      write_file(dir + "/data/" + std::to_string(i) + ".bin", data);
    }
    // Taken after the last file is written, since the digest has to cover the complete tree that
    // install will copy.
    auto sha = digest(dir);
    EXPECT_TRUE(sha);
    known_[id + "@" + version] = sha.value_or("");
  }
  return dir;
}

void Workspace::install(const std::string& id, const std::string& version,
                        int files, size_t size) {
  auto r = run({"install", source(id, version, files, size)});
  EXPECT_EQ(r.status, 0) << r.err;
}

std::string Workspace::save_store(const std::string& name) const {
  const std::string saved = dir_ / ("saved/" + name);
  // Saving under a name used before replaces that copy; without this, files since gone from the
  // store would linger in it.
  stdfs::remove_all(saved);
  stdfs::create_directories(saved);
  stdfs::copy(root_, saved, stdfs::copy_options::recursive);
  return saved;
}

void Workspace::load_store(const std::string& saved) const {
  // Both directories are emptied first, so nothing an earlier run left in the store or its scratch
  // space is blamed on the next one.
  stdfs::remove_all(root_);
  stdfs::create_directories(root_);
  stdfs::copy(saved, root_, stdfs::copy_options::recursive);
  stdfs::remove_all(tmpdir_);
  stdfs::create_directories(tmpdir_);
}

std::string asan_options_without_leak_check() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Added at the end so that it overrides an earlier setting: "a=1" becomes "a=1:detect_leaks=0".
  // child_environment then appends its own settings after it.
  return asan && *asan ? std::string(asan) + ":detect_leaks=0"
                       : std::string("detect_leaks=0");
}

Json registry_file(const std::string& path) {
  // A missing file gives null without failing the test; a file that does not parse also gives
  // null, but fails it.
  if (!stdfs::exists(path)) return Json();
  auto parsed = parse_json(read_file(path));
  EXPECT_TRUE(parsed) << path << ": " << (parsed ? "" : parsed.error().message);
  return parsed.value_or(Json());
}

}  // namespace zelkon::testing
