#include "commands/version_check.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/error_kind.h"
#include "common/fs.h"
#include "common/utf8.h"
#include "install/digest.h"

namespace zelkon {

namespace {

VersionCheck outcome(std::string problem, Json found = nullptr) {
  VersionCheck check;
  check.problem = std::move(problem);
  check.found = std::move(found);
  return check;
}

VersionCheck refused(mode_t type, const std::string& relative, Json found) {
  VersionCheck check =
      outcome(type == S_IFLNK ? "link" : "special file", std::move(found));
  check.entry = utf8_lossy(relative);
  return check;
}

VersionCheck unreadable(const Error& error) {
  VersionCheck check = outcome("unreadable");
  check.error = utf8_lossy(error.message);
  return check;
}

// What stands at the version's place when it is not a directory.
VersionCheck not_a_directory(mode_t type) {
  if (type == S_IFREG) return outcome("not a directory");
  return refused(type, "", nullptr);
}

VersionCheck check_directory(const std::string& dir,
                             const std::string& recorded) {
  auto digest = digest_directory(dir);
  if (!digest) {
    // Gone while it was read: taken away whole, as remove takes a widget.
    if (!fs::lstat(dir)) return outcome("missing");
    return unreadable(digest.error());
  }
  if (digest->refused) {
    return refused(digest->refused->type, digest->refused->relative,
                   digest->sha256);
  }
  if (digest->sha256 != recorded) return outcome("changed", digest->sha256);
  return outcome("", digest->sha256);
}

}  // namespace

VersionCheck check_version(const std::optional<std::string>& version_dir,
                           const std::string& recorded) {
  if (!version_dir) return outcome("missing");
  auto st = fs::lstat(*version_dir);
  if (!st) {
    const Error& e = st.error();
    if (is_os_error(e, ENOENT) || is_os_error(e, ENOTDIR)) {
      return outcome("missing");
    }
    return unreadable(e);
  }
  const mode_t type = st->st_mode & S_IFMT;
  if (type != S_IFDIR) return not_a_directory(type);
  return check_directory(*version_dir, recorded);
}

}  // namespace zelkon
