// Trees far deeper than any widget needs, from a directory and from an
// archive: installed and removed in constant stack and with a small,
// fixed number of open descriptors, and hashed whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/fs.h"
#include "common/json.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/tree_probe.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

// Far deeper than the descriptor limit of the runs below, and deep enough
// that a walk spending a stack frame per level runs out of the stack they
// get: a recursive walk through descriptors that closes each level before
// it descends, built with the sanitizers as the tests are, overflows a
// 1 MiB stack at this depth (and survives the default 8 MiB).
constexpr int DEPTH = 2'500;
constexpr int STACK_KIB = 1'024;
constexpr const char* DEEP_FILE_CONTENTS = "at the bottom\n";

std::string deep_directories() {
  std::string path;
  for (int i = 0; i < DEPTH; ++i) path += "d/";
  return path;
}

// Made one level at a time through descriptors: the whole path is far
// longer than any path the system takes in one call.
void write_deep_file(const std::string& root) {
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  for (int i = 0; i < DEPTH; ++i) {
    ASSERT_EQ(::mkdirat(dir, "d", 0777), 0);
    const int next = ::openat(dir, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(dir);
    ASSERT_GE(next, 0);
    dir = next;
  }
  const int file = ::openat(dir, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ::close(dir);
  ASSERT_GE(file, 0);
  const std::string text = DEEP_FILE_CONTENTS;
  EXPECT_EQ(::write(file, text.data(), text.size()),
            static_cast<ssize_t>(text.size()));
  ::close(file);
}

using Files = std::vector<std::pair<std::string, std::string>>;

// The widget's files in digest order: the deep one ("d/...") first.
Files widget_files(const std::string& widget) {
  Files files{{deep_directories() + "f", DEEP_FILE_CONTENTS}};
  for (const char* name : {"main.qml", "manifest.json"}) {
    files.emplace_back(name, read_file(widget + "/" + name));
  }
  return files;
}

// The digest the whole tree must have, computed without zelkon's walk.
std::string expected_digest(const Files& files) {
  std::string stream;
  for (const auto& [name, contents] : files) stream += name + contents;
  return sha256_hex(stream);
}

void put_le(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

// A stored (uncompressed) zip archive of `files`.
std::string stored_zip(const Files& files) {
  std::string local, central;
  for (const auto& [name, data] : files) {
    const uint32_t crc = ::crc32(
        0, reinterpret_cast<const Bytef*>(data.data()), data.size());
    const uint64_t offset = local.size();
    std::string common;
    put_le(common, 0, 2);  // flags
    put_le(common, 0, 2);  // method: stored
    put_le(common, 0, 4);  // time and date
    put_le(common, crc, 4);
    put_le(common, data.size(), 4);
    put_le(common, data.size(), 4);
    put_le(common, name.size(), 2);
    put_le(common, 0, 2);  // extra field length
    put_le(local, 0x04034b50, 4);
    put_le(local, 20, 2);  // version needed
    local += common + name + data;
    put_le(central, 0x02014b50, 4);
    put_le(central, 0x031e, 2);  // made by: Unix
    put_le(central, 20, 2);
    central += common;
    put_le(central, 0, 2);  // comment length
    put_le(central, 0, 2);  // disk
    put_le(central, 0, 2);  // internal attributes
    put_le(central, 0100644u << 16, 4);
    put_le(central, offset, 4);
    central += name;
  }
  std::string end;
  put_le(end, 0x06054b50, 4);
  put_le(end, 0, 4);  // disks
  put_le(end, files.size(), 2);
  put_le(end, files.size(), 2);
  put_le(end, central.size(), 4);
  put_le(end, local.size(), 4);
  put_le(end, 0, 2);  // comment length
  return local + central + end;
}

// A run under a descriptor limit far below the depth, and a small stack:
// a walk that held a descriptor or a stack frame per level would run out.
RunResult run_with_few_descriptors(const std::vector<std::string>& args,
                                   const RunOptions& options) {
  const std::string limits =
      "ulimit -n 64 && ulimit -s " + std::to_string(STACK_KIB) + " && exec \"$@\"";
  std::vector<std::string> argv{"sh", "-c", limits, "sh", ZELKON_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, options);
}

class DeepTree : public ::testing::Test {
 protected:
  void SetUp() override {
    write_widget(widget_);
    write_deep_file(widget_);
    std::filesystem::create_directories(tmp_);
  }
  // std::filesystem walks with a descriptor per level; zelkon's own
  // removal does not.
  void TearDown() override { (void)fs::remove_tree(dir_ / "widget"); }

  std::string install(const std::string& source) {
    auto run = run_with_few_descriptors({"--root", root_, "install", source},
                                        options_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    auto record = parse_json(run.out);
    return record ? record->value("sha256", "") : "";
  }

  void remove_and_expect_nothing_left() {
    auto run = run_with_few_descriptors(
        {"--root", root_, "remove", "org.example.clock"}, options_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(root_ + "/plugins"));
    for (const auto& entry : std::filesystem::directory_iterator(root_)) {
      EXPECT_NE(entry.path().filename().string().rfind(".trash-", 0), 0u)
          << entry.path();
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp_));
  }

  TempDir dir_;
  const std::string widget_ = dir_ / "widget";
  const std::string root_ = dir_ / "store";
  const std::string tmp_ = dir_ / "tmp";
  const RunOptions options_{.env = {{"TMPDIR", tmp_}}};
};

TEST_F(DeepTree, DirectoryIsInstalledWholeAndRemoved) {
  EXPECT_EQ(install(widget_), expected_digest(widget_files(widget_)));
  remove_and_expect_nothing_left();
}

TEST_F(DeepTree, ArchiveIsInstalledWholeAndRemoved) {
  const Files files = widget_files(widget_);
  const std::string archive = dir_ / "clock.zip";
  write_file(archive, stored_zip(files));
  EXPECT_EQ(install(archive), expected_digest(files));
  remove_and_expect_nothing_left();
}

}  // namespace
}  // namespace zelkon::testing
