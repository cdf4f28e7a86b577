// --dry-run of the writing commands: every check of the real run, the same
// output, and a store left exactly as it was.
#include <gtest/gtest.h>

#include "support/snapshot.h"
#include "support/store_check.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

const std::string SECOND_WIDGET = "org.example.other";

// The store and TMPDIR together, so that scratch left behind shows too.
Snapshot whole(const Workspace& ws) {
  Snapshot shot = snapshot(ws.root());
  for (auto& [path, value] : snapshot(ws.tmpdir())) {
    shot["TMPDIR/" + path] = std::move(value);
  }
  return shot;
}

// Each writer's dry run, then its real run from the same store: the dry
// run changes nothing and prints what the real one prints, successes and
// refusals alike, in both output forms.
TEST(DryRun, EachWriterChangesNothingAndPrintsWhatTheRealRunPrints) {
  Workspace ws;
  ws.install(SAMPLE_ID, "1.0.0");
  ws.install(SAMPLE_ID, "2.0.0");
  ws.expect_success({"enable", SAMPLE_ID, "1.0.0"});
  ws.install(SECOND_WIDGET, "1.0.0");
  const std::string saved = ws.save_store("start");
  const std::vector<std::vector<std::string>> cases = {
      {"enable", SAMPLE_ID},
      {"enable", SAMPLE_ID, "1.0.0"},
      {"enable", SAMPLE_ID, "9.9.9"},
      {"enable", "org.example.none"},
      {"disable", SAMPLE_ID},
      {"disable", "org.example.none"},
      {"rollback", SAMPLE_ID},
      {"rollback", SECOND_WIDGET},
      {"remove", SAMPLE_ID},
      {"remove", SECOND_WIDGET},
      {"remove", "org.example.none"},
      {"remove", SAMPLE_ID, "2.0.0"},
      {"remove", SAMPLE_ID, "1.0.0"},
      {"remove", SECOND_WIDGET, "1.0.0"},
      {"remove", SAMPLE_ID, "9.9.9"},
  };
  int changed = 0;  // real runs that changed the store
  for (const auto& args : cases) {
    for (const bool json : {false, true}) {
      std::vector<std::string> real = args;
      if (json) real.push_back("--json");
      SCOPED_TRACE(::testing::PrintToString(real));
      ws.load_store(saved);
      const Snapshot before = whole(ws);
      std::vector<std::string> dry = real;
      dry.insert(dry.begin(), "--dry-run");
      const RunResult shown = ws.run(dry);
      EXPECT_EQ(whole(ws), before)
          << describe_difference(before, whole(ws));
      const RunResult done = ws.run(real);
      EXPECT_EQ(shown.status, done.status);
      EXPECT_EQ(shown.out, done.out);
      EXPECT_EQ(shown.err, done.err);
      if (whole(ws) != before) ++changed;
    }
  }
  // The real runs did change the store: the snapshots can tell.
  EXPECT_GE(changed, 16);
}

// A registry file the real run could not use fails the dry run the same
// way, with nothing written.
TEST(DryRun, ARegistryFileTheRealRunCannotUseFailsItToo) {
  Workspace ws;
  ws.install(SAMPLE_ID, "1.0.0");
  write_file(ws.root() + "/config/enabled.json", "[1, 2]\n");
  const Snapshot before = whole(ws);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"enable", SAMPLE_ID},
                                             {"disable", SAMPLE_ID},
                                             {"rollback", SAMPLE_ID},
                                             {"remove", SAMPLE_ID}}) {
    std::vector<std::string> dry = args;
    dry.insert(dry.begin(), "--dry-run");
    const RunResult shown = ws.run(dry);
    EXPECT_EQ(shown.status, 1) << ::testing::PrintToString(args);
    EXPECT_NE(shown.err, "");
    EXPECT_EQ(shown.out, "");
  }
  EXPECT_EQ(whole(ws), before) << describe_difference(before, whole(ws));
}

}  // namespace
}  // namespace zelkon::testing
