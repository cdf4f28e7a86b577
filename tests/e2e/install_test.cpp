// install as a user runs it: the printed record, the refusal of a version
// already there, and nothing left in the temporary directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/json.h"
#include "install/digest.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

namespace fs = std::filesystem;

TEST(InstallRun, PrintsTheRecordThenRefusesTheSameVersion) {
  TempDir dir;
  write_widget(dir / "clock");
  fs::create_directories(dir / "tmp");
  const RunOptions private_tmp{.env = {{"TMPDIR", dir / "tmp"}}};
  const std::vector<std::string> args{"--root", dir / "store", "install",
                                      dir / "clock"};

  auto first = run_zelkon(args, private_tmp);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.err, "");
  auto sha = digest(dir / "store/plugins/org.example.clock/1.0.0");
  ASSERT_TRUE(sha);
  EXPECT_EQ(first.out, R"({"id":"org.example.clock","sha256":")" + *sha +
                           R"(","version":"1.0.0"})" "\n");

  auto again = run_zelkon(args, private_tmp);
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err,
            "Error: version already installed: org.example.clock@1.0.0\n");
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

}  // namespace
}  // namespace zelkon::testing
