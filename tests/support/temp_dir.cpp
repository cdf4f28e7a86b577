/*
 * Gives tests a scratch directory and whole-file reads and writes. Both constructors end in
 * mkdtemp, and a file that cannot be opened or written is reported as a test failure at the point
 * of use.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zelkon::testing {

namespace {

std::string system_temp() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; used as it is, it would put the directory straight under "/".
  return base && *base ? base : "/tmp";
}

}  // namespace

TempDir::TempDir() : TempDir(system_temp()) {}

TempDir::TempDir(const std::string& parent) {
  std::string pattern = parent + "/zelkon-test-XXXXXX";
  // mkdtemp overwrites the six X's in place, so `pattern` holds the real name afterwards.
  if (!::mkdtemp(pattern.data())) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // Passing an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::operator/(const std::string& relative) const {
  return path_ + "/" + relative;
}

void write_file(const std::string& path, const std::string& contents) {
  std::filesystem::create_directories(
      std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace zelkon::testing
