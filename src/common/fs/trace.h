// The trace of the seam: in test builds, when ZELKON_TRACE names a file,
// every change the seam makes is appended to it as one line, the name of
// the operation and the real paths it changed, separated by tabs:
//
//   create P | link P | write P | chmod P | fsync P | syncfs P | mkdir P |
//   rename FROM TO | unlink P | rmdir P
//
// so that tests can see the order of writes, flushes and renames, and tell
// what a power cut at any point would lose. Outside test builds every call
// is empty.
#pragma once

#include <string>

namespace zelkon::fs {

#ifdef ZELKON_FAULT_INJECTION
void trace_path(const char* op, const std::string& path);
void trace_rename(const std::string& from, const std::string& to);
void trace_fd(const char* op, int fd);
void trace_at(const char* op, int dir_fd, const std::string& name);
#else
inline void trace_path(const char*, const std::string&) {}
inline void trace_rename(const std::string&, const std::string&) {}
inline void trace_fd(const char*, int) {}
inline void trace_at(const char*, int, const std::string&) {}
#endif

}  // namespace zelkon::fs
