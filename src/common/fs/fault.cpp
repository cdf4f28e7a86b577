#include "common/fs/fault.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "common/fs/syscalls.h"

namespace zelkon::fs {

#ifdef ZELKON_FAULT_INJECTION
namespace {

// Leaves the name of the failed operation in the file ZELKON_FAIL_NOTE
// names, for tests that must tell a run whose failure was ignored on
// purpose from a run that never reached the N-th operation.
void note_injected_fault(const char* op) {
  const char* note = std::getenv("ZELKON_FAIL_NOTE");
  if (!note) return;
  const int fd = ::open(note, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  (void)write_to_stream(fd, op);
  ::close(fd);
}

long setting(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::strtol(v, nullptr, 10) : 0L;
}

}  // namespace
#endif

Status fault_point(const char* op) {
#ifdef ZELKON_FAULT_INJECTION
  // ZELKON_FAIL_AT=N makes the N-th mutating operation of this process fail
  // with ZELKON_FAIL_ERRNO (default EIO); ZELKON_KILL_AT=N kills the process
  // just before its N-th, as a power cut or a SIGKILL would stop it between
  // two changes. Test builds only.
  // ZELKON_STOP_AT=N stops it there (SIGSTOP) until the test that started
  // it has done what it races against the run, and sends SIGCONT.
  static const long fail_at = setting("ZELKON_FAIL_AT");
  static const long kill_at = setting("ZELKON_KILL_AT");
  static const long stop_at = setting("ZELKON_STOP_AT");
  static long count = 0;
  if (fail_at <= 0 && kill_at <= 0 && stop_at <= 0) return {};
  ++count;
  if (count == kill_at) ::kill(::getpid(), SIGKILL);
  if (count == stop_at) ::kill(::getpid(), SIGSTOP);
  if (count == fail_at) {
    note_injected_fault(op);
    // ZELKON_FAIL_THROW makes the fault an exception instead, as when
    // memory runs out deep inside a command.
    if (std::getenv("ZELKON_FAIL_THROW")) throw std::bad_alloc();
    const char* e = std::getenv("ZELKON_FAIL_ERRNO");
    return fail_os(e ? static_cast<int>(std::strtol(e, nullptr, 10)) : EIO);
  }
#endif
  (void)op;
  return {};
}

}  // namespace zelkon::fs
