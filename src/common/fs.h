// The one seam through which zelkon touches the file system.
//
// Paths are byte strings, never normalised or resolved. Every call that can
// fail returns the system's error ("... (os error N)"), naming no path.
// Every call that creates, writes, syncs, renames or removes passes a fault
// point first, so tests can make the N-th such operation fail.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace zelkon::fs {

// An owned file descriptor, closed on destruction.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  int get() const { return fd_; }
  int release();

 private:
  int fd_ = -1;
};

// `base` joined with `component`: "/" between them unless `base` is empty or
// already ends in "/".
std::string join(std::string_view base, std::string_view component);

// Everything before the last "/" (trailing slashes ignored), without a final
// "/": "R" for "R/plugins", "" for "plugins"; "/" and "" are their own.
std::string parent_of(std::string_view path);

// Fails with the injected error when a test asked `op` (the N-th mutating
// operation of the run) to fail; otherwise succeeds. Counts every call.
Status fault_point(const char* op);

Result<Fd> open(const std::string& path, int flags, mode_t mode = 0666);
Result<Fd> open_at(int dir_fd, const std::string& name, int flags,
                   mode_t mode = 0666);
Result<size_t> read_some(int fd, std::span<char> buffer);
// Reads at `offset` until `buffer` is full or the file ends; returns how many
// bytes were read. Does not move the file offset.
Result<size_t> read_at(int fd, std::span<char> buffer, uint64_t offset);
Status write_all(int fd, std::string_view data);
// write_all without a fault point, for the standard streams.
Status write_fully(int fd, std::string_view data);
Status sync(int fd);
// Flushes a directory's entries (new names, renames) to stable storage.
Status sync_directory(const std::string& path);
Status rename(const std::string& from, const std::string& to);
Status make_directory(const std::string& path, mode_t mode = 0777);
// mkdirat: `name` relative to the directory open at `dir_fd`.
Status make_directory_at(int dir_fd, const std::string& name,
                         mode_t mode = 0777);
// mkdir -p: an existing directory is accepted; a path or parent that exists
// as something else is the system's error.
Status create_directories(const std::string& path);
Status remove_file(const std::string& path);
// Deletes `path` and everything below it without following any symbolic
// link: a link, at the top or inside, is removed as a link.
Status remove_tree(const std::string& path);

Result<struct stat> stat(const std::string& path);   // follows links
Result<struct stat> lstat(const std::string& path);  // does not
Result<struct stat> stat(int fd);
// fstatat without following a link: `name` inside the directory `dir_fd`.
Result<struct stat> lstat_at(int dir_fd, const std::string& name);
bool exists(const std::string& path);                 // stat succeeds
bool is_directory(const std::string& path);           // follows links

// The whole file as bytes.
Result<std::string> read_file(const std::string& path);

struct DirEntry {
  std::string name;
  unsigned char type;  // DT_* as the listing reports it; DT_UNKNOWN possible
};
// The entries of a directory, without "." and "..", in listing order.
Result<std::vector<DirEntry>> list_directory(const std::string& path);

}  // namespace zelkon::fs
