// `remove ID VERSION`: one version goes, the others and the widget's state
// stay, and the version enabled now is refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/store_check.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

namespace stdfs = std::filesystem;

std::string removed_widget_dir(const Workspace& ws) {
  return ws.root() + "/plugins/" + SAMPLE_ID;
}

TEST(RemoveVersion, TakesOneVersionAndLeavesTheOthersAndTheEnabledOne) {
  Workspace ws;
  ws.install(SAMPLE_ID, "1.0.0");
  ws.install(SAMPLE_ID, "2.0.0");
  ws.install(SAMPLE_ID, "3.0.0");
  ws.expect_success({"enable", SAMPLE_ID, "3.0.0"});
  const RunResult r = ws.run({"remove", SAMPLE_ID, "2.0.0"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"removed\":\"" + SAMPLE_ID + "\",\"version\":\"2.0.0\"}\n");
  const Json entry = ws.installations().at(SAMPLE_ID);
  EXPECT_EQ(entry.at("active"), "3.0.0");
  ASSERT_EQ(entry.at("versions").size(), 2u);
  EXPECT_EQ(entry.at("versions")[0].at("version"), "1.0.0");
  EXPECT_EQ(entry.at("versions")[1].at("version"), "3.0.0");
  EXPECT_EQ(ws.enabled().at(SAMPLE_ID), "3.0.0");
  EXPECT_FALSE(stdfs::exists(removed_widget_dir(ws) + "/2.0.0"));
  EXPECT_TRUE(stdfs::exists(removed_widget_dir(ws) + "/1.0.0/manifest.json"));
  EXPECT_EQ(ws.problems(), "");
  EXPECT_EQ(ws.leftovers(), std::vector<std::string>{});
}

// Refusals change nothing and say what to do.
TEST(RemoveVersion, RefusesTheEnabledVersionAndVersionsNotRecorded) {
  Workspace ws;
  ws.install(SAMPLE_ID, "1.0.0");
  ws.install(SAMPLE_ID, "2.0.0");
  ws.expect_success({"enable", SAMPLE_ID, "2.0.0"});
  const Snapshot before = snapshot(ws.root());
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"remove", SAMPLE_ID, "2.0.0"},
       "Error: cannot remove " + SAMPLE_ID +
           "@2.0.0: it is the enabled version; run `zelkon disable " + SAMPLE_ID +
           "`, or enable another version, first\n"},
      {{"remove", SAMPLE_ID, "9.9.9"},
       "Error: version is not installed: " + SAMPLE_ID + "@9.9.9\n"},
      {{"remove", "org.example.none", "1.0.0"},
       "Error: widget is not installed: org.example.none\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = ws.run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(snapshot(ws.root()), before);
}

// A widget disabled at the version removed keeps no "active" naming a
// version without a record: it becomes null, and rollback and enable then
// pick the newest install as for a widget never enabled.
TEST(RemoveVersion, AnActiveThatNamedTheVersionBecomesNull) {
  Workspace ws;
  ws.install(SAMPLE_ID, "1.0.0");
  ws.install(SAMPLE_ID, "2.0.0");
  ws.expect_success({"enable", SAMPLE_ID, "1.0.0"});
  ws.expect_success({"disable", SAMPLE_ID});
  ws.expect_success({"remove", SAMPLE_ID, "1.0.0"});
  EXPECT_EQ(ws.installations().at(SAMPLE_ID).at("active"), nullptr);
  EXPECT_EQ(ws.problems(), "");
}

// The only version takes the widget with it, as `remove ID` does, and
// every record of a version installed twice goes.
TEST(RemoveVersion, TheOnlyVersionTakesTheWidget) {
  Workspace ws;
  ws.install(SAMPLE_ID, "1.0.0");
  // Two records of one version, as an install after a hand deletion once
  // left them.
  Json installations = ws.installations();
  Json& versions = installations[SAMPLE_ID]["versions"];
  versions.push_back(versions[0]);
  write_file(ws.root() + "/installations.json", installations.dump(2) + "\n");
  ASSERT_EQ(ws.installations().at(SAMPLE_ID).at("versions").size(), 2u);
  ws.expect_success({"remove", SAMPLE_ID, "1.0.0"});
  EXPECT_FALSE(ws.installations().contains(SAMPLE_ID));
  EXPECT_FALSE(stdfs::exists(removed_widget_dir(ws)));
  EXPECT_EQ(ws.leftovers(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zelkon::testing
