/*
 * Loads the trusted keys as a whole: either every key file passes and the full set is returned, or
 * the first failure is the result. load_trusted_keys opens the folder, checks the open descriptor
 * and lists it, and load_key opens each name relative to that same descriptor, so that checks and
 * reads concern one folder even if its path is replaced meanwhile. check_distinct runs last and
 * lets find stop at its first match. A missing folder gives nullopt, while an empty one gives a
 * set without keys, in which find matches nothing.
 */
#include "trust/trusted_keys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/error_kind.h"
#include "common/fs.h"
#include "common/printable.h"
#include "common/text.h"
#include "trust/minisign_text.h"

namespace zelkon {

namespace {

// A key file is two lines and a few of the user's; this is far beyond any.
constexpr size_t KEY_FILE_LIMIT = 64 * 1024;
constexpr std::string_view KEY_SUFFIX = ".pub";

// Whether what `st` describes may hold trust: another user who could
// change it could make zelkon trust any key.
Status check_owner_and_mode(const struct stat& st, const std::string& path) {
  if (st.st_uid != ::geteuid() && st.st_uid != 0) {
    return fail(cat(printable(path), " belongs to another user (uid ", st.st_uid,
                    "): trusted keys must be yours or root's"));
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return fail(cat(printable(path), " may be written by other users (mode ", mode,
                    "): run chmod go-w on it"));
  }
  return {};
}

std::unexpected<Error> refuse_link(const std::string& path, std::string_view what) {
  return fail(cat(printable(path), " is a symbolic link: ", what,
                  " must be a directory and files of its own, not links"));
}

Result<TrustedKey> load_key(int dir, const std::string& dir_path, const std::string& name) {
  const std::string path = fs::join(dir_path, name);
  // O_NONBLOCK keeps the opening of a named pipe from waiting for a writer; the check for a
  // regular file then refuses it. O_NOFOLLOW makes a link fail with ELOOP.
  auto fd = fs::open_at(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (!fd) {
    if (is_os_error(fd.error(), ELOOP)) return refuse_link(path, "trusted keys");
    return fail(fd.error().wrap(cat("cannot open the trusted key ", printable(path))));
  }
  // Asked of the open descriptor, so the file that is checked is the one that is read, whatever
  // happens to its name.
  auto st = fs::fstat(fd->get());
  if (!st) return fail(st.error());
  if (!S_ISREG(st->st_mode)) {
    return fail(cat(printable(path), " is not a regular file: a trusted key must be one"));
  }
  if (auto checked = check_owner_and_mode(*st, path); !checked) return fail(checked.error());
  auto text = read_at_most(fd->get(), KEY_FILE_LIMIT);
  if (!text) return fail(text.error().wrap(cat("cannot read the trusted key ", printable(path))));
  // read_at_most returns up to one byte past the limit: 65536 bytes still pass, 65537 mean a
  // larger file.
  if (text->size() > KEY_FILE_LIMIT) {
    return fail(cat(printable(path), " is larger than ", KEY_FILE_LIMIT / 1024,
                    " KiB: it is not a key"));
  }
  // Relies on the caller's filter by suffix, since the subtraction would wrap for a shorter name.
  // "work.pub" gives "work".
  return parse_key_file(*text, name.substr(0, name.size() - KEY_SUFFIX.size()), path);
}

Status check_distinct(const std::vector<TrustedKey>& keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    for (size_t j = i + 1; j < keys.size(); ++j) {
      if (keys[i].id == keys[j].id) {
        return fail(cat(printable(keys[i].file), " and ", printable(keys[j].file),
                        " hold the same key id ", key_id_text(keys[i].id),
                        ": keep one of them"));
      }
    }
  }
  return {};
}

}  // namespace

const TrustedKey* TrustedKeys::find(std::span<const uint8_t, 8> id) const {
  // The pointer leads into `keys` and lasts while that vector is left unchanged.
  for (const TrustedKey& key : keys) {
    if (std::equal(id.begin(), id.end(), key.id.begin())) return &key;
  }
  return nullptr;
}

std::string trusted_keys_dir(const std::string& config_dir) {
  return fs::join(config_dir, TRUSTED_KEYS_DIR);
}

Result<std::optional<TrustedKeys>> load_trusted_keys(const std::string& config_dir) {
  const std::string path = trusted_keys_dir(config_dir);
  auto dir = fs::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (!dir) {
    // ENOENT alone counts as no folder. Any other failure must be an error, since nullopt would
    // switch checking off.
    if (is_os_error(dir.error(), ENOENT)) return std::nullopt;
    // A link there fails as ENOTDIR or ELOOP, depending on the kernel.
    auto st = fs::lstat(path);
    if (st && S_ISLNK(st->st_mode)) return refuse_link(path, "the trusted keys");
    if (is_os_error(dir.error(), ENOTDIR)) {
      return fail(cat(printable(path), " is not a directory: trusted keys are files in a "
                                       "folder of that name"));
    }
    return fail(dir.error().wrap(cat("cannot open the trusted keys in ", printable(path))));
  }
  auto st = fs::fstat(dir->get());
  if (!st) return fail(st.error());
  if (auto checked = check_owner_and_mode(*st, path); !checked) return fail(checked.error());
  auto entries = fs::list_directory_at(dir->get());
  if (!entries) {
    return fail(entries.error().wrap(cat("cannot list the trusted keys in ", printable(path))));
  }
  std::vector<std::string> names;
  for (const fs::DirEntry& entry : *entries) {
    // The strict comparison leaves out a file named just ".pub", whose key would have an empty
    // name.
    if (entry.name.size() > KEY_SUFFIX.size() && entry.name.ends_with(KEY_SUFFIX)) {
      names.push_back(entry.name);
    }
  }
  // Sorting makes the order of the keys, and which bad file is reported first, independent of the
  // listing's order.
  std::sort(names.begin(), names.end());
  TrustedKeys trusted{path, {}};
  for (const std::string& name : names) {
    auto key = load_key(dir->get(), path, name);
    if (!key) return fail(key.error());
    trusted.keys.push_back(std::move(*key));
  }
  if (auto distinct = check_distinct(trusted.keys); !distinct) return fail(distinct.error());
  return trusted;
}

}  // namespace zelkon
