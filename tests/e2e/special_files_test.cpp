// Files that are not regular files where zelkon reads a manifest or a
// registry: a FIFO would block the read forever, a device would feed it
// without end. Each is refused at once with its path named; search and
// info pass over a version whose manifest cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/json.h"
#include "support/run.h"
#include "support/store.h"
#include "support/temp_dir.h"
#include "support/tree_probe.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

void link_to_zero_device(const std::string& path) {
  std::filesystem::remove(path);
  ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
}

struct Kind {
  const char* name;
  std::function<void(const std::string&)> make;
};
const Kind KINDS[] = {{"fifo", make_fifo}, {"device", link_to_zero_device}};

// Which file is replaced, and the command that must refuse it.
struct Case {
  const char* name;
  std::string (*file)(const TestStore&);
  std::vector<std::string> command;
};

std::string source_manifest(const TestStore& s) {
  return s.dir / "source/manifest.json";
}
std::string installations(const TestStore& s) {
  return s.paths.installations_path;
}
std::string enabled(const TestStore& s) { return s.paths.enabled_path; }

TEST(SpecialFiles, AreRefusedWithTheirPathNamed) {
  const Case cases[] = {
      {"validate", source_manifest, {"validate", "@source"}},
      {"list", installations, {"list"}},
      {"install over a registry", installations, {"install", "@source"}},
      {"remove", installations, {"remove", "org.example.clock"}},
      {"enable", enabled, {"enable", "org.example.clock"}},
  };
  for (const Kind& kind : KINDS) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + " for " + c.name);
      TestStore store;
      store.add_version("org.example.clock", "1.0.0");
      write_file(store.paths.installations_path,
                 Json{{"org.example.clock", widget_entry({"1.0.0"})}}.dump());
      const std::string source = store.dir / "source";
      // Another version than the one installed, so install reads the
      // registry.
      Json manifest = sample_manifest();
      manifest["version"] = "2.0.0";
      write_widget(source, manifest);
      kind.make(c.file(store));
      std::vector<std::string> args{"--root", store.dir / "store"};
      for (const std::string& arg : c.command) {
        args.push_back(arg == "@source" ? source : arg);
      }
      auto run = run_zelkon(args, {.env = {{"TMPDIR", store.dir.path()}}});
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find("not a regular file: " + c.file(store)),
                std::string::npos)
          << run.err;
    }
  }
}

TEST(SpecialFiles, SearchAndInfoPassOverAVersionTheyCannotRead) {
  for (const Kind& kind : KINDS) {
    SCOPED_TRACE(kind.name);
    TestStore store;
    store.add_version("org.example.clock", "1.0.0");
    store.add_version("org.example.clock", "2.0.0");
    kind.make(store.paths.plugins_dir + "/org.example.clock/1.0.0/manifest.json");
    auto search = run_zelkon({"--root", store.dir / "store", "search", "clock"});
    ASSERT_EQ(search.status, 0) << search.err;
    auto hits = parse_json(search.out);
    ASSERT_TRUE(hits && hits->is_array() && hits->size() == 1u) << search.out;
    EXPECT_EQ((*hits)[0]["version"], "2.0.0");

    auto info =
        run_zelkon({"--root", store.dir / "store", "info", "org.example.clock"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out.find("\"1.0.0\""), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\"2.0.0\""), std::string::npos) << info.out;
  }
}

// Whatever escapes a command ends in a report and status 1, never in a
// terminate: here memory running out at the first change an install makes.
TEST(SpecialFiles, ExceptionEscapingACommandIsReported) {
  TestStore store;
  write_widget(store.dir / "source");
  auto run = run_zelkon({"--root", store.dir / "store", "install",
                         store.dir / "source"},
                        {.env = {{"TMPDIR", store.dir.path()},
                                 {"ZELKON_FAIL_AT", "1"},
                                 {"ZELKON_FAIL_THROW", "1"}}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error: out of memory\n");
}

}  // namespace
}  // namespace zelkon::testing
