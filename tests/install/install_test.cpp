#include "install/install.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>

#include "common/json.h"
#include "install/digest.h"
#include "support/temp_dir.h"

namespace zelkon {
namespace {

namespace stdfs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Every path under `root` with its contents ("<dir>" for directories), so
// that "changes nothing" is one comparison.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> seen;
  if (!stdfs::exists(root)) return seen;
  for (const auto& e : stdfs::recursive_directory_iterator(root)) {
    const std::string relative = stdfs::relative(e.path(), root).string();
    seen[relative] = e.is_directory() ? "<dir>" : read_file(e.path());
  }
  return seen;
}

// A store under a temporary directory, and a private TMPDIR so that a
// scratch directory left behind is seen.
class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    if (old) saved_tmpdir_ = old;
    stdfs::create_directories(scratch_parent_);
    ::setenv("TMPDIR", scratch_parent_.c_str(), 1);
    stdfs::create_directories(paths_.plugins_dir);
  }

  void TearDown() override {
    EXPECT_TRUE(stdfs::is_empty(scratch_parent_)) << "scratch left behind";
    for (const auto& e : stdfs::recursive_directory_iterator(store_)) {
      EXPECT_FALSE(e.path().filename().string().starts_with(".staging-"))
          << e.path();
    }
    if (saved_tmpdir_) {
      ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  void expect_failure(const std::string& source, const std::string& message) {
    const auto before = snapshot(store_);
    auto result = install(paths_, source);
    ASSERT_FALSE(result) << source;
    EXPECT_EQ(result.error().message, message) << source;
    EXPECT_EQ(snapshot(store_), before) << source;
  }

  TempDir tmp_;
  const std::string scratch_parent_ = tmp_ / "tmp";
  const std::string store_ = tmp_ / "store";
  const Paths paths_{
      .plugins_dir = store_ + "/plugins",
      .installations_path = store_ + "/installations.json",
      .config_dir = store_ + "/config",
      .enabled_path = store_ + "/config/enabled.json",
  };

 private:
  std::optional<std::string> saved_tmpdir_;
};

TEST_F(Install, SourceMustBeADirectoryOrAPathEndingInZip) {
  write_file(tmp_ / "WIDGET.ZIP", "PK");
  write_file(tmp_ / "x.zip.bak", "PK");
  write_file(tmp_ / ".zip", "PK");
  for (const char* name : {"WIDGET.ZIP", "x.zip.bak", ".zip", "x", "x.ZIP"}) {
    expect_failure(tmp_ / name,
                   "install expects a widget directory or .zip file");
  }
}

TEST_F(Install, LinkToAWidgetDirectoryIsRefused) {
  write_file(tmp_ / "widget/manifest.json", "{}");
  ASSERT_EQ(::symlink((tmp_ / "widget").c_str(), (tmp_ / "link").c_str()), 0);
  expect_failure(tmp_ / "link", "widget directory contains a symlink");
}

}  // namespace
}  // namespace zelkon
