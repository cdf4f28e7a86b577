// The temporary file through which write_json replaces a registry file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "store/registry/registry.h"
#include "support/temp_dir.h"

namespace zelkon {
namespace {

namespace stdfs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Whatever stands in the temporary file's place, left by a killed run or
// put there by someone, is removed and never written through: a link
// there must not carry the registry text to the file it names.
TEST(RegistryTemporary, WhatStandsInItsPlaceIsRemovedNotOpened) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&, const std::string& tmp)> place;
  } cases[] = {
      {"a leftover file", [](const TempDir&, const std::string& tmp) {
         write_file(tmp, "{\"half\": ");
       }},
      {"a link to a file", [](const TempDir& dir, const std::string& tmp) {
         stdfs::create_symlink(dir / "victim", tmp);
       }},
      {"a dangling link", [](const TempDir& dir, const std::string& tmp) {
         stdfs::create_symlink(dir / "nowhere", tmp);
       }},
      {"a FIFO", [](const TempDir&, const std::string& tmp) {
         ASSERT_EQ(::mkfifo(tmp.c_str(), 0600), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir / "victim", "precious");
    const std::string path = dir / "store/installations.json";
    const std::string tmp = dir / "store/installations.tmp";
    stdfs::create_directories(dir / "store");
    c.place(dir, tmp);
    ASSERT_TRUE(write_json(path, Json{{"a.b", 1}}));
    EXPECT_EQ(read_file(path), "{\n  \"a.b\": 1\n}\n");
    EXPECT_EQ(read_file(dir / "victim"), "precious");
    EXPECT_FALSE(stdfs::exists(dir / "nowhere"));
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(tmp)));
  }
}

// A directory cannot be removed as a file: the write fails, and the
// registry file keeps its content.
TEST(RegistryTemporary, ADirectoryInItsPlaceFailsTheWrite) {
  TempDir dir;
  const std::string path = dir / "enabled.json";
  write_file(path, "{}\n");
  write_file(dir / "enabled.tmp/keep", "x");
  auto written = write_json(path, Json{{"a.b", "1.0.0"}});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "cannot write " + path);
  ASSERT_TRUE(written.error().cause);
  EXPECT_EQ(written.error().cause->message, "Is a directory (os error 21)");
  EXPECT_EQ(read_file(path), "{}\n");
  EXPECT_EQ(read_file(dir / "enabled.tmp/keep"), "x");
}

}  // namespace
}  // namespace zelkon
