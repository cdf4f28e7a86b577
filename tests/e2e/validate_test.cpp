// validate and the dry run of install: a manifest checked and printed, the
// store left alone.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run.h"
#include "support/temp_dir.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

namespace fs = std::filesystem;

// The sample manifest plus an unknown member: in key order, compact, and
// UTF-8 left unescaped.
constexpr const char* PRINTED_MANIFEST =
    R"({"author":"Example","compatibility":{"architectures":[],"compositors":[]},)"
    R"("description":"Shows the time","id":"org.example.clock",)"
    R"("kind":"desktop-widget","license":"MIT","name":"Clock",)"
    R"("permissions":{"network":false,"processExecution":false},)"
    R"("runtime":{"entry":"main.qml","type":"hosted"},"schemaVersion":1,)"
    R"("version":"1.0.0","x-extra":")" "\xC3\xA9" R"( kept"})"
    "\n";

class ValidateRun : public ::testing::Test {
 protected:
  void SetUp() override {
    Json manifest = sample_manifest();
    manifest["x-extra"] = "\xC3\xA9 kept";
    write_widget(temp / "widget", manifest);
  }

  // Only the two directories that every run creates.
  void expect_store_untouched() {
    EXPECT_TRUE(fs::is_empty(root + "/plugins"));
    EXPECT_TRUE(fs::is_empty(root + "/config"));
    EXPECT_FALSE(fs::exists(root + "/installations.json"));
  }

  TempDir temp;
  const std::string root = temp / "store";
};

TEST_F(ValidateRun, PrintsTheManifestAndChangesNothing) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"validate", temp / "widget"},
        {"--dry-run", "install", temp / "widget"},
        {"install", temp / "widget", "--dry-run"}}) {
    std::vector<std::string> with_root{"--root", root};
    with_root.insert(with_root.end(), args.begin(), args.end());
    auto r = run_zelkon(with_root);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, PRINTED_MANIFEST);
    EXPECT_EQ(r.err, "");
    expect_store_untouched();
  }
}

TEST_F(ValidateRun, PathIsNamedAsGiven) {
  const RunOptions in_temp{.cwd = temp.path()};
  auto missing = run_zelkon({"--root", root, "validate", "nowhere/"}, in_temp);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "Error: missing manifest.json in nowhere/\n\nCaused by:\n"
            "    No such file or directory (os error 2)\n");

  // A dry run reads a directory, so an archive is just a path that is not
  // one.
  write_file(temp / "clock.zip", "PK\x05\x06");
  auto archive =
      run_zelkon({"--root", root, "--dry-run", "install", "clock.zip"}, in_temp);
  EXPECT_EQ(archive.status, 1);
  EXPECT_EQ(archive.out, "");
  EXPECT_EQ(archive.err,
            "Error: missing manifest.json in clock.zip\n\nCaused by:\n"
            "    Not a directory (os error 20)\n");
  expect_store_untouched();
}

TEST_F(ValidateRun, RuleFailureIsTheWholeReport) {
  Json manifest = sample_manifest();
  manifest["id"] = "Clock";
  write_widget(temp / "widget", manifest);
  auto r = run_zelkon({"--root", root, "validate", temp / "widget"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: id must be a reverse-domain identifier\n");
}

}  // namespace
}  // namespace zelkon::testing
