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
#include <utility>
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
// Opens `name` in `dir_fd` as a directory, never through a symbolic link.
Result<Fd> open_directory_at(int dir_fd, const std::string& name);
Result<size_t> read_some(int fd, std::span<char> buffer);
// Reads at `offset` until `buffer` is full or the file ends; returns how many
// bytes were read. Does not move the file offset.
Result<size_t> read_at(int fd, std::span<char> buffer, uint64_t offset);
Status write_all(int fd, std::string_view data);
// Copies everything from `in_fd`'s offset to its end onto `out_fd`, inside
// the kernel where the file systems allow it, so no file passes through
// memory whole.
Status copy_data(int in_fd, int out_fd);
// Sets the permission bits (mode & 07777) of an open file.
Status set_mode(int fd, mode_t mode);
// Asks the kernel to begin writing `fd`'s dirty pages now, so that a later
// flush of the whole file system finds them already on their way. A hint:
// a refusal changes nothing, and the flush reports any write error.
void start_writeback(int fd);
// write_all without a fault point, for the standard streams.
Status write_fully(int fd, std::string_view data);
Status sync(int fd);
// Flushes a directory's entries (new names, renames) to stable storage.
Status sync_directory(const std::string& path);
// Flushes the whole file system holding `path` in one journal commit, which
// is far cheaper than one fsync per file when many files were written.
Status sync_filesystem(const std::string& path);
Status rename(const std::string& from, const std::string& to);
// rename, except that `from` and `to` on different file systems (EXDEV) is
// no error but `false`, leaving both untouched.
Result<bool> rename_within_filesystem(const std::string& from,
                                      const std::string& to);
Status make_directory(const std::string& path, mode_t mode = 0777);
Status make_directory_at(int dir_fd, const std::string& name,
                         mode_t mode = 0777);
// A new directory in `parent` named `prefix` and 6 random characters from
// A-Z, a-z, 0-9 (another name is drawn while one is taken); its path.
Result<std::string> make_unique_directory(const std::string& parent,
                                          std::string_view prefix);
// mkdir -p: an existing directory is accepted; a path or parent that exists
// as something else is the system's error.
Status create_directories(const std::string& path);
Status remove_file(const std::string& path);
// Best-effort unlink for clean-up after a failure: no fault point, errors
// ignored (the caller is already reporting the failure that matters).
void discard_file(const std::string& path);
// Deletes `path` and everything below it without following any symbolic
// link: a link, at the top or inside, is removed as a link.
Status remove_tree(const std::string& path);

Result<struct stat> stat(const std::string& path);   // follows links
Result<struct stat> lstat(const std::string& path);  // does not
Result<struct stat> lstat_at(int dir_fd, const std::string& name);
Result<struct stat> fstat(int fd);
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
Result<std::vector<DirEntry>> list_directory_at(int dir_fd);
// Whether `entry` of the directory `dir` is a directory, links followed.
// Asks the system only when the listing's type does not settle it, which
// saves a call per entry when walking large trees.
bool is_directory_entry(const std::string& dir, const DirEntry& entry);

}  // namespace zelkon::fs
