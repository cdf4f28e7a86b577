// Wrappers of single system calls. Every call that can fail returns the
// system's error ("... (os error N)"), naming no path. Every call that
// creates, writes, syncs, renames or removes passes the fault point first.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/file_bytes.h"
#include "common/fs/fd.h"

namespace zelkon::fs {

Result<Fd> open(const std::string& path, int flags, mode_t mode = 0666);
Result<Fd> open_at(int dir_fd, const std::string& name, int flags,
                   mode_t mode = 0666);
// Opens `name` in `dir_fd` as a directory, never through a symbolic link.
Result<Fd> open_directory_at(int dir_fd, const std::string& name);
Result<size_t> read_some(int fd, std::span<char> buffer);
// Reads at `offset` until `buffer` is full or the file ends; returns how many
// bytes were read. Does not move the file offset.
Result<size_t> read_at(int fd, std::span<char> buffer, uint64_t offset);
// Writes all of `data` to a file zelkon is making: a mutating operation of
// the seam, so it passes the fault point.
Status write_to_file(int fd, std::string_view data);
// Writes all of `data` to a standard stream (or a test's note), which is
// output, not a change of the file system: no fault point.
Status write_to_stream(int fd, std::string_view data);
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
Status sync(int fd);
// Flushes a directory's entries (new names, renames) to stable storage.
Status sync_directory(const std::string& path);
// Flushes the whole file system holding `path` in one journal commit, which
// is far cheaper than one fsync per file when many files were written.
Status sync_filesystem(const std::string& path);
Status rename(const std::string& from, const std::string& to);
// rename, except that an entry at `to`, even an empty directory, is never
// replaced: EEXIST (or ENOTEMPTY) instead.
Status rename_no_replace(const std::string& from, const std::string& to);
// rename, except that `from` and `to` on different file systems (EXDEV) is
// no error but `false`, leaving both untouched.
Result<bool> rename_within_filesystem(const std::string& from,
                                      const std::string& to);
Status make_directory(const std::string& path, mode_t mode = 0777);
Status make_directory_at(int dir_fd, const std::string& name,
                         mode_t mode = 0777);
Status remove_file(const std::string& path);
// Best-effort unlink for clean-up after a failure: no fault point, errors
// ignored (the caller is already reporting the failure that matters).
void discard_file(const std::string& path);

Result<struct stat> stat(const std::string& path);   // follows links
Result<struct stat> lstat(const std::string& path);  // does not
Result<struct stat> lstat_at(int dir_fd, const std::string& name);
Result<struct stat> fstat(int fd);
bool exists(const std::string& path);                 // stat succeeds
bool is_directory(const std::string& path);           // follows links

// The whole file as bytes; any other kind of file is refused, by its path.
Result<std::string> read_file(const std::string& path);
// As read_file, into memory fit for a file of megabytes, with room to grow
// by 64 KiB without moving.
Result<FileBytes> read_large_file(const std::string& path);

}  // namespace zelkon::fs
