// verify as scripts run it: one report on standard output, status 0 when
// every recorded digest matches what is on disk, 3 when something differs,
// 1 only when it cannot run; and the store exactly as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "support/run.h"
#include "support/snapshot.h"
#include "support/temp_dir.h"
#include "support/tree_probe.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

namespace stdfs = std::filesystem;


// The content digest of the regular files below `root`, computed here
// without the code under test: each file's path, then its contents, in
// component-wise byte order; links and everything else left out.
std::string independent_digest(const std::string& root) {
  std::vector<std::pair<std::vector<std::string>, std::string>> files;
  for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
    if (entry.symlink_status().type() != stdfs::file_type::regular) continue;
    std::vector<std::string> components;
    for (const auto& c : stdfs::relative(entry.path(), root)) components.push_back(c);
    files.emplace_back(std::move(components), entry.path());
  }
  std::sort(files.begin(), files.end());
  std::string stream;
  for (const auto& [components, path] : files) {
    stream += stdfs::relative(path, root).string() + read_file(path);
  }
  return sha256_hex(stream);
}

// One line of a report, as verify prints it compactly.
struct Problem {
  std::string kind;
  std::string recorded;
  std::string found;  // JSON text: a quoted digest or null
  std::string extra;  // members before "found", with their comma
  std::string version = "1.0.0";
  std::string id = SAMPLE_ID;
};

std::string report(int checked, const std::vector<Problem>& problems) {
  std::string text = R"({"checked":)" + std::to_string(checked) + R"(,"problems":[)";
  for (size_t i = 0; i < problems.size(); ++i) {
    const Problem& p = problems[i];
    text += (i ? "," : "") + std::string("{") + p.extra + R"("found":)" + p.found +
            R"(,"id":")" + p.id + R"(","problem":")" + p.kind + R"(","recorded":")" +
            p.recorded + R"(","version":")" + p.version + R"("})";
  }
  return text + "]}\n";
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

class Verify : public ::testing::Test {
 protected:
  TempDir dir;
  const std::string root = dir / "store";

  RunResult zelkon(const std::vector<std::string>& args) const {
    std::vector<std::string> all{"--root", root};
    all.insert(all.end(), args.begin(), args.end());
    return run_zelkon(all);
  }

  std::string version_dir(const std::string& version = "1.0.0",
                          const std::string& id = SAMPLE_ID) const {
    return root + "/plugins/" + id + "/" + version;
  }

  // Installs `id`@`version` from a source whose "notes.txt" holds `notes`;
  // the digest it recorded, checked here independently.
  std::string install(const std::string& version = "1.0.0", const std::string& notes = "",
                      const std::string& id = SAMPLE_ID) const {
    Json manifest = sample_manifest();
    manifest["id"] = id;
    manifest["version"] = version;
    const std::string source = dir / ("source-" + id + "-" + version + notes);
    write_widget(source, manifest);
    write_file(source + "/notes.txt", notes);
    write_file(source + "/assets/icon.svg", "<svg/>");
    const RunResult r = zelkon({"install", source});
    EXPECT_EQ(r.status, 0) << r.err;
    const Json printed = parse_json(r.out).value_or(Json());
    EXPECT_EQ(printed.value("sha256", ""), independent_digest(source));
    return printed.value("sha256", "");
  }
};

struct Damage {
  const char* name;
  std::function<void(const std::string& version_dir, const std::string& scratch)> damage;
  const char* kind;   // "" for none
  const char* extra;  // the members before "found"
  bool found_null;
};

void flip_first_byte(const std::string& path) {
  std::string text = read_file(path);
  text[0] ^= 1;
  write_file(path, text);
}

const Damage DAMAGES[] = {
    {"intact", [](auto&, auto&) {}, "", "", false},
    {"changed byte", [](auto& v, auto&) { flip_first_byte(v + "/main.qml"); }, "changed", "",
     false},
    {"added file", [](auto& v, auto&) { write_file(v + "/added.txt", ""); }, "changed", "",
     false},
    {"removed file", [](auto& v, auto&) { stdfs::remove(v + "/assets/icon.svg"); },
     "changed", "", false},
    {"changed mode",
     [](auto& v, auto&) { stdfs::permissions(v + "/main.qml", stdfs::perms::owner_all); }, "",
     "", false},
    {"added empty directory", [](auto& v, auto&) { stdfs::create_directory(v + "/empty"); },
     "", "", false},
    {"missing version directory", [](auto& v, auto&) { stdfs::remove_all(v); }, "missing", "",
     true},
    {"missing widget directory",
     [](auto& v, auto&) { stdfs::remove_all(stdfs::path(v).parent_path()); }, "missing", "",
     true},
    {"link to a file", [](auto& v, auto&) { stdfs::create_symlink("main.qml", v + "/alias"); },
     "link", R"("entry":"alias",)", false},
    {"link to a directory outside, not followed",
     [](auto& v, auto& scratch) {
       write_file(scratch + "/outside/secret", "x");
       stdfs::create_directory_symlink(scratch + "/outside", v + "/assets/out");
     },
     "link", R"("entry":"assets/out",)", false},
    {"version directory is a link",
     [](auto& v, auto& scratch) {
       stdfs::rename(v, scratch + "/moved");
       stdfs::create_directory_symlink(scratch + "/moved", v);
     },
     "link", R"("entry":"",)", true},
    {"widget directory is a link to a matching copy, not followed",
     [](auto& v, auto& scratch) {
       const stdfs::path widget = stdfs::path(v).parent_path();
       stdfs::rename(widget, scratch + "/widget");
       stdfs::create_directory_symlink(scratch + "/widget", widget);
     },
     "link", R"("entry":"..",)", true},
    {"fifo, never opened",
     [](auto& v, auto&) { ASSERT_EQ(::mkfifo((v + "/pipe").c_str(), 0644), 0); },
     "special file", R"("entry":"pipe",)", false},
    {"a file in the version's place",
     [](auto& v, auto&) {
       stdfs::remove_all(v);
       write_file(v, "");
     },
     "not a directory", "", true},
};

TEST_F(Verify, ReportsEachDamageWithItsStatusAndChangesNothing) {
  const std::string recorded = install();
  const std::string pristine = dir / "pristine";
  stdfs::copy(root, pristine, stdfs::copy_options::recursive);
  for (const Damage& c : DAMAGES) {
    SCOPED_TRACE(c.name);
    stdfs::remove_all(root);
    stdfs::remove_all(dir / "scratch");
    stdfs::create_directories(dir / "scratch");
    stdfs::copy(pristine, root, stdfs::copy_options::recursive);
    c.damage(version_dir(), dir / "scratch");
    const Snapshot before = snapshot(root);

    const RunResult r = zelkon({"verify"});
    const bool damaged = *c.kind != '\0';
    std::vector<Problem> problems;
    if (damaged) {
      const std::string found =
          c.found_null ? "null" : quoted(independent_digest(version_dir()));
      problems.push_back({c.kind, recorded, found, c.extra});
    }
    EXPECT_EQ(r.out, report(1, problems));
    EXPECT_EQ(r.status, damaged ? 3 : 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(zelkon({"verify", SAMPLE_ID}).out, r.out);
    EXPECT_EQ(snapshot(root), before) << describe_difference(before, snapshot(root));
  }
}

TEST_F(Verify, AnEmptyStoreHasNothingToCheck) {
  const RunResult r = zelkon({"verify"});
  EXPECT_EQ(r.out, report(0, {}));
  EXPECT_EQ(r.status, 0);
}

// A registry that lists one version twice (edited by hand, or written by an
// install that once appended a record of a version whose directory had
// been deleted): the directory answers to the last record.
TEST_F(Verify, AVersionListedTwiceIsCheckedOnceAgainstItsLastRecord) {
  const std::string registry_path = root + "/installations.json";
  const std::string first = install("1.0.0", "first");
  Json registry = parse_json(read_file(registry_path)).value_or(Json());
  const Json first_record = registry[SAMPLE_ID]["versions"][0];
  stdfs::remove_all(version_dir());
  registry[SAMPLE_ID]["versions"] = Json::array();
  write_file(registry_path, registry.dump(2) + "\n");
  const std::string second = install("1.0.0", "second");
  ASSERT_NE(first, second);
  registry = parse_json(read_file(registry_path)).value_or(Json());
  Json& versions = registry[SAMPLE_ID]["versions"];
  versions.insert(versions.begin(), first_record);
  write_file(registry_path, registry.dump(2) + "\n");
  ASSERT_EQ(registry[SAMPLE_ID]["versions"].size(), 2u);

  RunResult r = zelkon({"verify"});
  EXPECT_EQ(r.out, report(1, {}));
  EXPECT_EQ(r.status, 0);

  flip_first_byte(version_dir() + "/notes.txt");
  r = zelkon({"verify"});
  EXPECT_EQ(r.out, report(1, {{"changed", second, quoted(independent_digest(version_dir())), ""}}));
  EXPECT_EQ(r.status, 3);
}

TEST_F(Verify, AnIdGivenChecksThatWidgetAlone) {
  install("1.0.0");
  install("2.0.0");
  const std::string other = install("1.0.0", "", "org.example.other");
  stdfs::remove_all(version_dir("1.0.0", "org.example.other"));
  const std::string missing = report(1, {{"missing", other, "null", "", "1.0.0", "org.example.other"}});

  RunResult r = zelkon({"verify", SAMPLE_ID});
  EXPECT_EQ(r.out, report(2, {}));
  EXPECT_EQ(r.status, 0);
  r = zelkon({"verify", "org.example.other"});
  EXPECT_EQ(r.out, missing);
  EXPECT_EQ(r.status, 3);
  r = zelkon({"verify"});
  EXPECT_EQ(r.out, report(3, {{"missing", other, "null", "", "1.0.0", "org.example.other"}}));
  EXPECT_EQ(r.status, 3);
}

// Failures to run are status 1 with the error report and nothing on
// standard output, never a report of problems.
TEST_F(Verify, WhatCannotBeCheckedFailsWithStatus1) {
  install();
  const std::string registry = root + "/installations.json";
  const std::string text = read_file(registry);
  const struct {
    const char* name;
    std::string registry;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"id not installed", text, {"verify", "x.y"}, "Error: widget is not installed: x.y\n"},
      {"registry not an object", "[]\n", {"verify"},
       "Error: installations.json is not a JSON object\n"},
      {"record without a digest",
       R"({")" + SAMPLE_ID + R"(":{"active":null,"versions":[{"version":"1.0.0"}]}})", {"verify"},
       "Error: installations.json: a version record of " + SAMPLE_ID + " has no sha256 string\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(registry, c.registry);
    const RunResult r = zelkon(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

// Reads lines from `fd` until one holds `text`, or `fd` stays silent for
// a minute: whether one did.
bool await_line(int fd, const std::string& text) {
  std::string seen;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 60'000) != 1) return false;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<size_t>(n));
    if (seen.find(text) != std::string::npos) return true;
  }
}

// A remove takes the widget's files away, then rewrites the registry,
// holding the store lock throughout. Here the test is that writer, stopped
// between the two steps: verify must wait for it, and report the store it
// leaves, not the widget it found half removed.
TEST_F(Verify, AWriterMetMidwayIsWaitedForAndItsChangeReported) {
  install();
  const std::string registry = root + "/installations.json";
  const int lock =
      ::open((root + "/zelkon.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  stdfs::rename(root + "/plugins/" + SAMPLE_ID, dir / "taken");
  // The run's trace comes through a pipe: its opening of the lock, after it
  // read the registry naming the widget and found its directory gone.
  const std::string trace = dir / "trace";
  ASSERT_EQ(::mkfifo(trace.c_str(), 0600), 0);
  const int trace_fd = ::open(trace.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(trace_fd, 0);

  BackgroundRun run({"--root", root, "verify"}, {.env = {{"ZELKON_TRACE", trace}}});
  const bool reached = await_line(trace_fd, "/zelkon.lock\n");
  write_file(registry, "{}\n");
  ::close(lock);
  const RunResult r = run.wait();
  ::close(trace_fd);
  EXPECT_TRUE(reached) << "verify never came to the lock";
  EXPECT_EQ(r.out, report(0, {}));
  EXPECT_EQ(r.status, 0);
}

// Root reads any file, so the run drops to nobody, for whom the store is
// open but one file of the version is not.
TEST_F(Verify, AFileThatCannotBeReadIsReportedNotFatal) {
  const std::string recorded = install();
  install("2.0.0");
  ::chmod((version_dir() + "/notes.txt").c_str(), 0);
  ::chmod(dir.path().c_str(), 0755);
  std::vector<std::string> argv{"setpriv", "--reuid=65534", "--regid=65534",
                                "--clear-groups", ZELKON_BINARY, "--root", root, "verify"};
  const RunResult r = run_program(argv);
  EXPECT_EQ(r.out, report(2, {{"unreadable", recorded, "null",
                               R"x("error":"Permission denied (os error 13)",)x"}}));
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace zelkon::testing
