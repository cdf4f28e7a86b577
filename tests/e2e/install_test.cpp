// install as a user runs it: the printed record, the refusal of a version
// already there, and nothing left in the temporary directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "common/json.h"
#include "install/digest.h"
#include "zip/zip_fixtures.h"
#include "support/run.h"
#include "support/snapshot.h"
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

// A widget worth compressing: text with repeats further apart than 32 KiB,
// so Deflate64's larger window is used, and a nested directory.
void write_compressible_widget(const std::string& dir) {
  write_widget(dir);
  std::string text;
  for (int i = 0; text.size() < 200'000; ++i) {
    text += "line " + std::to_string(i * 7919 % 5003) + " of the widget's text\n";
  }
  write_file(fs::path(dir) / "data/long.txt", text + text.substr(0, 60'000));
}

// The "sha256" member of an install's printed record.
std::string printed_digest(const RunResult& r) {
  EXPECT_EQ(r.status, 0) << r.err;
  auto record = parse_json(r.out);
  return record ? record->value("sha256", "") : "";
}

// Whatever method packed the archive, the install records the digest of the
// same tree installed from a directory.
TEST(InstallRun, EveryArchiveMethodRecordsTheDigestOfTheTree) {
  TempDir dir;
  write_compressible_widget(dir / "clock");
  const std::string expected =
      printed_digest(run_zelkon({"--root", dir / "plain", "install", dir / "clock"}));
  ASSERT_EQ(expected.size(), 64u);
  for (const char* method : {"Copy", "Deflate", "Deflate64", "BZip2", "LZMA", "PPMd", "XZ"}) {
    SCOPED_TRACE(method);
    const std::string archive = dir / (std::string(method) + ".zip");
    const RunResult packed = run_program(
        {"7zz", "a", "-tzip", std::string("-mm=") + method, archive, "."},
        {.env = {}, .cwd = dir / "clock"});
    ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
    const std::string store = dir / (std::string("store-") + method);
    EXPECT_EQ(printed_digest(run_zelkon({"--root", store, "install", archive})),
              expected);
  }
}

// Archives built to attack or confuse: each fails with its own message,
// the archive and the entry at fault named beneath it, and neither the
// store nor the temporary directory keeps a trace. In the causes, {} is the
// archive's path.
TEST(InstallRun, HostileArchivesFailAndLeaveNoTrace) {
  const struct {
    const char* name;
    const char* message;
    std::string cause;
  } cases[] = {
      {"symlink-unix.zip", "archive contains a symlink",
       "entry \"link\" of {} is a symbolic link: put the file it points to in its place"},
      {"unsafe-absolute.zip", "archive contains an unsafe path",
       "entry \"/etc/x\" of {} would land outside the widget"},
      {"unsafe-parent.zip", "archive contains an unsafe path",
       "entry \"../x\" of {} would land outside the widget"},
      {"unsafe-nested.zip", "archive contains an unsafe path",
       "entry \"a/../../x\" of {} would land outside the widget"},
      {"unsafe-nul.zip", "archive contains an unsafe path",
       "entry \"a\\x00b\" of {} would land outside the widget"},
      {"entries-1001.zip", "archive exceeds file limit", ""},
      {"size-over-limit.zip", "archive exceeds uncompressed size limit",
       "{} declares 52,428,801 bytes uncompressed; the limit is 52,428,800 bytes. A "
       "widget directory has no such limit: install the widget from its directory"},
      {"size-overflow.zip", "archive exceeds uncompressed size limit",
       "{} declares more than 18,446,744,073,709,551,615 bytes uncompressed; the limit is "
       "52,428,800 bytes. A widget directory has no such limit: install the widget from "
       "its directory"},
      {"encrypted-last.zip", "unsupported Zip archive: Password required to decrypt file",
       "the archive {}, at its entry \"secret.txt\""},
      {"aes-last.zip", "unsupported Zip archive: Password required to decrypt file",
       "the archive {}, at its entry \"secret.txt\""},
      {"unknown-method.zip", "unsupported Zip archive: Compression method not supported",
       "the archive {}, at its entry \"imploded.txt\""},
      {"bad-crc.zip", "invalid Zip archive: CRC-32 mismatch in hello.txt",
       "the archive {}, at its entry \"hello.txt\""},
      {"truncated.zip", "invalid Zip archive: could not find central directory end",
       "the archive {}"},
      {"longer-than-declared.zip",
       "invalid Zip archive: liar.txt is longer than its declared size",
       "the archive {}, at its entry \"liar.txt\""},
      {"entry-empty-name.zip", "archive contains a file entry without a name",
       "entry \"\" of {} has no name: make the archive again"},
  };
  TempDir dir;
  write_widget(dir / "clock");
  fs::create_directories(dir / "tmp");
  const RunOptions private_tmp{.env = {{"TMPDIR", dir / "tmp"}}};
  const RunResult first =
      run_zelkon({"--root", dir / "store", "install", dir / "clock"}, private_tmp);
  ASSERT_EQ(first.status, 0) << first.err;
  const Snapshot before = snapshot(dir / "store");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string archive = zip_fixture(c.name);
    const RunResult r = run_zelkon({"--root", dir / "store", "install", archive}, private_tmp);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    std::string cause = c.cause;
    if (const size_t at = cause.find("{}"); at != std::string::npos) {
      cause.replace(at, 2, archive);
    }
    EXPECT_EQ(r.err, std::string("Error: ") + c.message + "\n" +
                         (cause.empty() ? "" : "\nCaused by:\n    " + cause + "\n"));
    EXPECT_EQ(describe_difference(before, snapshot(dir / "store")), "");
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
  }
}

// TMPDIR inside the widget: the copy would walk into its own growing copy.
TEST(InstallRun, RefusesATemporaryDirectoryInsideTheWidget) {
  TempDir dir;
  write_widget(dir / "clock");
  fs::create_directories(dir / "clock/tmp");
  const RunResult r =
      run_zelkon({"--root", dir / "store", "install", "."},
                 {.env = {{"TMPDIR", dir / "clock/tmp"}}, .cwd = dir / "clock"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("the temporary directory (TMPDIR) must be outside the "
                       "widget directory"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_empty(dir / "clock/tmp"));
  EXPECT_TRUE(fs::is_empty(dir / "store/plugins"));
}

// The owner is not carried over into the store, so neither are the bits
// that lend the owner's rights: root installing another user's set-user-ID
// program must not get a set-user-ID program of root's. The ordinary
// permission bits stay, as cp keeps them without -p.
TEST(InstallRun, SpecialPermissionBitsAreNotCarriedOver) {
  TempDir dir;
  write_widget(dir / "clock");
  write_file(dir / "clock/bin/tool", "#!/bin/sh\n");
  write_file(dir / "clock/bin/shared", "x");
  fs::permissions(dir / "clock/bin/tool",
                  fs::perms::set_uid | fs::perms::set_gid |
                      static_cast<fs::perms>(0755));
  fs::permissions(dir / "clock/bin/shared",
                  fs::perms::sticky_bit | static_cast<fs::perms>(0750));
  RunOptions in_source;
  in_source.cwd = dir / "clock";
  const RunResult zipped =
      run_program({"zip", "-qrX", dir / "clock.zip", "."}, in_source);
  ASSERT_EQ(zipped.status, 0) << zipped.err;
  fs::create_directories(dir / "tmp");
  const RunOptions private_tmp{.env = {{"TMPDIR", dir / "tmp"}}};
  const struct {
    std::string source;
    bool keeps_modes;  // a directory's modes are copied, an archive's not
  } cases[] = {{dir / "clock", true}, {dir / "clock.zip", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string store = dir / ("store-" + fs::path(c.source).filename().string());
    const RunResult r = run_zelkon({"--root", store, "install", c.source}, private_tmp);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bin = store + "/plugins/org.example.clock/1.0.0/bin/";
    for (const auto& [name, mode] : {std::pair{"tool", 0755u}, {"shared", 0750u}}) {
      struct stat st;
      ASSERT_EQ(::stat((bin + name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_mode & 07000, 0u) << name;
      if (c.keeps_modes) {
        EXPECT_EQ(st.st_mode & 07777, mode) << name;
      }
    }
  }
}

}  // namespace
}  // namespace zelkon::testing
