#include "commands/version_check.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <variant>

#include "common/error_kind.h"
#include "common/fs.h"
#include "common/utf8.h"
#include "install/digest.h"
#include "store/widget_dir.h"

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

// Whether `error`, from a lookup of a place, means that nothing is there.
bool is_absent(const Error& error) {
  return is_os_error(error, ENOENT) || is_os_error(error, ENOTDIR);
}

VersionCheck check_directory(fs::Fd dir, const std::string& shown,
                             const std::string& recorded) {
  auto digest = digest_directory(std::move(dir), shown);
  if (!digest) return unreadable(digest.error());
  if (digest->refused) {
    return refused(digest->refused->type, digest->refused->relative,
                   digest->sha256);
  }
  if (digest->sha256 != recorded) return outcome("changed", digest->sha256);
  return outcome("", digest->sha256);
}

// The directory `name` in `parent`, never through a link: what stands
// there instead, as a check, when it is anything else. `shown_as` names it
// in a refusal: "" for the version directory, ".." for the widget
// directory that holds it.
std::variant<fs::Fd, VersionCheck> open_step(int parent, const std::string& name,
                                             const std::string& shown_as) {
  auto st = fs::lstat_at(parent, name);
  if (!st) return is_absent(st.error()) ? outcome("missing") : unreadable(st.error());
  const mode_t type = st->st_mode & S_IFMT;
  if (type == S_IFLNK) return refused(type, shown_as, nullptr);
  if (type != S_IFDIR) {
    // A file for the widget directory means no version below it.
    return shown_as.empty() ? not_a_directory(type) : outcome("missing");
  }
  auto fd = fs::open_directory_at(parent, name);
  if (fd) return std::move(*fd);
  // Swapped for a link or a file since it was looked at.
  if (is_os_error(fd.error(), ELOOP) || is_os_error(fd.error(), ENOTDIR)) {
    return refused(S_IFLNK, shown_as, nullptr);
  }
  return is_absent(fd.error()) ? outcome("missing") : unreadable(fd.error());
}

}  // namespace

VersionCheck check_version(const std::string& plugins_dir, const std::string& id,
                           const std::string& version,
                           const std::string& recorded) {
  if (!is_one_component(id) || !is_one_component(version)) {
    return outcome("missing");
  }
  // The store's own directory may be reached through a link (a data root
  // kept elsewhere); every step below it is taken without one.
  auto plugins = fs::open(plugins_dir, O_RDONLY | O_DIRECTORY);
  if (!plugins) {
    return is_absent(plugins.error()) ? outcome("missing")
                                      : unreadable(plugins.error());
  }
  auto widget = open_step(plugins->get(), id, "..");
  if (auto* check = std::get_if<VersionCheck>(&widget)) return std::move(*check);
  const int widget_fd = std::get<fs::Fd>(widget).get();
  auto dir = open_step(widget_fd, version, "");
  if (auto* check = std::get_if<VersionCheck>(&dir)) return std::move(*check);
  VersionCheck check =
      check_directory(std::move(std::get<fs::Fd>(dir)),
                      fs::join(fs::join(plugins_dir, id), version), recorded);
  // Gone while it was read: taken away whole, as remove takes a widget.
  if (check.problem == "unreadable" && !fs::lstat_at(widget_fd, version)) {
    return outcome("missing");
  }
  return check;
}

}  // namespace zelkon
