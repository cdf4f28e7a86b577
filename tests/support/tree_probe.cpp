/*
 * Makes the kinds of directory entry a tree walk can meet, hashes bytes with nettle, and counts or
 * limits this process's descriptors. The helpers report failed system calls through gtest, so a
 * broken setup shows up in the calling test.
 */
#include "support/tree_probe.h"

#include <gtest/gtest.h>
#include <nettle/sha2.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "support/temp_dir.h"

namespace zelkon::testing {

void make_one_of_each_kind(const std::string& dir) {
  write_file(dir + "/file", "x");
  std::filesystem::create_directory(dir + "/dir");
  EXPECT_EQ(::symlink("dir", (dir + "/link_to_dir").c_str()), 0);
  EXPECT_EQ(::symlink("file", (dir + "/link_to_file").c_str()), 0);
  EXPECT_EQ(::symlink("gone", (dir + "/dangling").c_str()), 0);
  make_fifo(dir + "/fifo");
}

void make_fifo(const std::string& path) {
  // mkfifo fails on an existing path; remove merely returns false when nothing is there.
  std::filesystem::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

void make_socket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Strictly less, because copy() adds no terminator: the last byte must stay zero from the
  // initialisation above.
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  path.copy(addr.sun_path, path.size());
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << path;
  ::close(fd);
}

std::string sha256_hex(const std::string& stream) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, stream.size(),
                reinterpret_cast<const uint8_t*>(stream.data()));
  uint8_t value[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof value, value);
  std::string hex;
  for (uint8_t b : value) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", b);
    hex += pair;
  }
  return hex;
}

int open_descriptor_count() {
  // The listing's own descriptor is open while it counts.
  int n = -1;
  // With only 0, 1 and 2 open the listing has four entries, and -1 + 4 gives 3.
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

DescriptorLimit::DescriptorLimit(rlim_t limit) {
  EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &saved_), 0);
  // The copy keeps the hard limit, so the destructor can raise the soft limit again without
  // privileges.
  rlimit lowered = saved_;
  lowered.rlim_cur = limit;
  EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
}

DescriptorLimit::~DescriptorLimit() { EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &saved_), 0); }

}  // namespace zelkon::testing
