// What `make install` and the package put where: the install rules of the
// build the tests run from, carried out into a temporary prefix.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run.h"
#include "support/temp_dir.h"

namespace zelkon::testing {
namespace {

namespace stdfs = std::filesystem;

// The binary lies at the top of its build tree.
const std::string BUILD_DIR =
    stdfs::path(ZELKON_BINARY).parent_path().string();

// A compressed file's content, or "" when gzip cannot read it.
std::string gunzipped(const std::string& path) {
  const RunResult r = run_program({"gzip", "-dc", path});
  EXPECT_EQ(r.status, 0) << path << ": " << r.err;
  return r.out;
}

TEST(InstallRules, PutThePagesAndTheSchemaUnderThePrefix) {
  ASSERT_TRUE(stdfs::exists(BUILD_DIR + "/cmake_install.cmake")) << BUILD_DIR;
  TempDir prefix;
  // A DESTDIR from the caller would move everything below it.
  const RunResult r =
      run_program({"cmake", "--install", BUILD_DIR, "--prefix", prefix.path()},
                  {.env = {{"DESTDIR", std::nullopt}}});
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  EXPECT_TRUE(stdfs::is_regular_file(prefix / "bin/zelkon"));
  // Compared whole but reported by name: the texts are long.
  EXPECT_TRUE(read_file(prefix / "share/zelkon/manifest.schema.json") ==
              read_file(ZELKON_SOURCE_DIR "/share/zelkon/manifest.schema.json"))
      << "the installed schema differs from share/zelkon/";
  EXPECT_TRUE(gunzipped(prefix / "share/man/man1/zelkon.1.gz") ==
              read_file(ZELKON_SOURCE_DIR "/man/zelkon.1"))
      << "the installed zelkon(1) differs from man/";
  EXPECT_TRUE(gunzipped(prefix / "share/man/man5/zelkon-manifest.5.gz") ==
              read_file(ZELKON_SOURCE_DIR "/man/zelkon-manifest.5"))
      << "the installed zelkon-manifest(5) differs from man/";
}

}  // namespace
}  // namespace zelkon::testing
