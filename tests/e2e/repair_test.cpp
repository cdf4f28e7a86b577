// An install of the very content recorded for a version repairs a copy in
// the store that is missing or changed; other content for a recorded
// version is refused with what to do first.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/store_check.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

namespace stdfs = std::filesystem;

std::string version_dir(const Workspace& ws, const std::string& version) {
  return ws.root() + "/plugins/" + SAMPLE_ID + "/" + version;
}

// What damages the copy of 1.0.0 in the store.
struct CopyDamage {
  const char* name;
  void (*apply)(const std::string& dir);
};

const CopyDamage COPY_DAMAGES[] = {
    {"missing", [](const std::string& dir) { stdfs::remove_all(dir); }},
    {"changed file", [](const std::string& dir) { write_file(dir + "/main.qml", "x"); }},
    {"added file", [](const std::string& dir) { write_file(dir + "/extra", "x"); }},
    {"link in it",
     [](const std::string& dir) { stdfs::create_symlink("/etc", dir + "/etc"); }},
    {"file in its place",
     [](const std::string& dir) {
       stdfs::remove_all(dir);
       write_file(dir, "x");
     }},
};

// From a directory and from an archive alike: the copy is whole again, the
// registry keeps its one record, and the result says it was repaired.
TEST(Repair, TheRecordedContentReplacesAMissingOrDamagedCopy) {
  Workspace ws;
  ws.install(SAMPLE_ID, "1.0.0");
  ws.install(SAMPLE_ID, "2.0.0");
  ws.expect_success({"enable", SAMPLE_ID, "2.0.0"});
  const std::string saved = ws.save_store("start");
  const std::string installations = read_file(ws.root() + "/installations.json");
  const std::string source = ws.source(SAMPLE_ID, "1.0.0");
  const std::string archive = ws.zip_of(source);
  ASSERT_NE(archive, "");
  const std::string sha =
      ws.installations()[SAMPLE_ID]["versions"][0]["sha256"].get<std::string>();
  for (const CopyDamage& damage : COPY_DAMAGES) {
    for (const std::string& from : {source, archive}) {
      SCOPED_TRACE(std::string(damage.name) + " from " + from);
      ws.load_store(saved);
      damage.apply(version_dir(ws, "1.0.0"));
      const RunResult r = ws.run({"install", from});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "{\"id\":\"" + SAMPLE_ID + "\",\"repaired\":true,\"sha256\":\"" +
                           sha + "\",\"version\":\"1.0.0\"}\n");
      EXPECT_EQ(read_file(ws.root() + "/installations.json"), installations);
      EXPECT_EQ(ws.problems(), "");
      EXPECT_EQ(ws.leftovers(), std::vector<std::string>{});
      EXPECT_EQ(ws.run({"verify"}).status, 0);
    }
  }
}

// A whole copy is "already installed", as before; other content under a
// recorded version is refused whatever the state of the copy, and the
// store is left as it was.
TEST(Repair, AWholeCopyOrOtherContentIsRefused) {
  Workspace ws;
  ws.install(SAMPLE_ID, "1.0.0");
  const std::string other = ws.source(SAMPLE_ID, "1.0.0") + "-other";
  stdfs::copy(ws.source(SAMPLE_ID, "1.0.0"), other);
  write_file(other + "/main.qml", "Text { text: \"other\" }");
  const std::string already =
      "Error: version already installed: " + SAMPLE_ID + "@1.0.0\n";
  const std::string differs =
      already + "\nCaused by:\n    the digest recorded for " + SAMPLE_ID +
      "@1.0.0 differs from this content's; `zelkon remove " + SAMPLE_ID +
      " 1.0.0` comes first\n";
  struct Refusal {
    std::string source;
    bool copy_missing;
    std::string err;
  };
  const Refusal refusals[] = {
      {ws.source(SAMPLE_ID, "1.0.0"), false, already},
      {other, false, differs},
      {other, true, differs},
  };
  const std::string saved = ws.save_store("one");
  for (const Refusal& c : refusals) {
    ws.load_store(saved);
    if (c.copy_missing) stdfs::remove_all(version_dir(ws, "1.0.0"));
    const Snapshot before = snapshot(ws.root());
    const RunResult r = ws.run({"install", c.source});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(snapshot(ws.root()), before);
  }
}

}  // namespace
}  // namespace zelkon::testing
