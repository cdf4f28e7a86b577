// The Debian package that the test run built once, before these suites
// (the zelkon_deb fixture), and its files unpacked into a temporary
// directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run.h"
#include "support/temp_dir.h"

namespace zelkon::testing {

// The one zelkon_*.deb in the package build, or "" (and a failure).
inline std::string built_package() {
  std::string found;
  for (const auto& entry : std::filesystem::directory_iterator(ZELKON_PACKAGE_DIR)) {
    const std::string name = entry.path().filename();
    if (name.starts_with("zelkon_") && name.ends_with(".deb")) {
      EXPECT_EQ(found, "") << "two packages in " ZELKON_PACKAGE_DIR;
      found = entry.path();
    }
  }
  EXPECT_NE(found, "") << "no package in " ZELKON_PACKAGE_DIR;
  return found;
}

// One field of the package's control file, as dpkg-deb reads it.
inline std::string control_field(const std::string& deb, const std::string& field) {
  const RunResult r = run_program({"dpkg-deb", "--field", deb, field});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out.substr(0, r.out.find_last_not_of('\n') + 1);
}

class UnpackedPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    deb_ = built_package();
    ASSERT_NE(deb_, "");
    const RunResult r = run_program({"dpkg-deb", "--extract", deb_, root_.path()});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // A path inside the package, such as "usr/bin/zelkon".
  std::string file(const std::string& path) const { return root_ / path; }

  std::string deb_;
  TempDir root_;
};

}  // namespace zelkon::testing
