// Helpers for tests of tree walks: entries of every kind, an independent
// SHA-256, and the number of descriptors open and allowed.
#pragma once

#include <sys/resource.h>

#include <string>

namespace zelkon::testing {

// In `dir`: "file", "dir", "link_to_dir", "link_to_file", "dangling" (a
// link to nothing) and "fifo".
void make_one_of_each_kind(const std::string& dir);

// A FIFO at `path`, in place of whatever was there; fails the test when it
// cannot be made.
void make_fifo(const std::string& path);
// A socket bound at `path` and closed again, which leaves the socket file.
void make_socket(const std::string& path);

// SHA-256 of `stream` as 64 lower-case hex digits, computed without the
// code under test.
std::string sha256_hex(const std::string& stream);

// How many descriptors this process has open.
int open_descriptor_count();

// Lowers this process's soft limit on open descriptors to `limit` while it
// lives; fails the test when the limit cannot be set or put back.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t limit);
  ~DescriptorLimit();
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  rlimit saved_{};
};

}  // namespace zelkon::testing
