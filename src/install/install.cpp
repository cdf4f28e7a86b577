#include "install/install.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "common/error_kind.h"
#include "common/fs.h"
#include "common/printable.h"
#include "common/text.h"
#include "install/archive_check.h"
#include "install/archive_top.h"
#include "install/copy_tree.h"
#include "install/digest.h"
#include "install/leftovers.h"
#include "install/placement.h"
#include "install/signature_check.h"
#include "install/stored_copy.h"
#include "install/temp_directory.h"
#include "install/version_record.h"
#include "install/extract.h"
#include "manifest/manifest.h"
#include "store/owned_directory.h"
#include "store/registry/registry.h"
#include "store/registry/shape.h"
#include "store/trash.h"
#include "trust/trusted_keys.h"

namespace zelkon {

namespace {

// What `path` is, said to one who took it for a widget: one sentence for a
// mistyped path, another for an archive under the wrong name.
std::string what_stands_at(const std::string& path) {
  const std::string shown = printable(path);
  const auto file = fs::stat(path);
  if (!file) {
    if (!is_os_error(file.error(), ENOENT) && !is_os_error(file.error(), ENOTDIR)) {
      return cat(shown, ": ", file.error().message);
    }
    if (fs::lstat(path)) return cat(shown, " is a symbolic link to nothing");
    return cat(shown, " does not exist");
  }
  if (S_ISREG(file->st_mode)) {
    return cat(shown, " is a file, and only a name ending in \".zip\" is read as an "
                      "archive");
  }
  return cat(shown, " is neither a directory nor a file");
}

std::unexpected<Error> already_installed(const std::string& id,
                                        const std::string& version) {
  return fail(cat("version already installed: ", id, "@", printable(version)));
}

bool on_same_device(const std::string& a, const std::string& b) {
  auto sa = fs::stat(a);
  auto sb = fs::stat(b);
  return sa && sb && sa->st_dev == sb->st_dev;
}

// The signature check of one install: on when the user keeps trusted keys.
struct Trust {
  const TrustedKeys* keys = nullptr;  // null: checking is off
  bool allow_unsigned = false;
  std::string scratch;  // where the checked copy of an archive goes
  CheckedArchive archive;  // what the check of an archive found
};

// Extracts the archive at `path`: with checking on, from the bytes whose
// signature was checked, so that no decoder reads a byte no trusted key
// signed unless the user admitted the archive unsigned.
Status extract_source(const std::string& path, const std::string& staged, Trust& trust,
                      KnownContents& extracted) {
  if (!trust.keys) return extract_archive(path, staged, &extracted);
  auto checked =
      check_archive_signature(*trust.keys, path, trust.scratch, trust.allow_unsigned);
  if (!checked) return fail(checked.error());
  trust.archive = std::move(*checked);
  return extract_archive(std::move(trust.archive.bytes), path, staged, &extracted);
}

// Fills the staged tree from `source`. A directory is hashed while it is
// copied, so its digest comes with it, perhaps still in the making; an
// archive is hashed later, from the tree and what `extracted` holds of it.
Result<std::optional<PendingDigest>> stage(const WidgetSource& source,
                                           const std::string& staged,
                                           const Paths& paths, Trust& trust,
                                           KnownContents& extracted) {
  if (!source.archive) {
    if (trust.keys) {
      auto admitted = check_directory_unsigned(*trust.keys, source.path, trust.allow_unsigned);
      if (!admitted) return fail(admitted.error());
    }
    // Staged files that share the store's file system are moved into it
    // later, so their way to the disk can begin now.
    const CopyOptions options{
        .start_writeback = on_same_device(staged, paths.plugins_dir)};
    auto pending = start_copy_tree_with_digest(source.path, staged, options);
    if (!pending) return fail(pending.error());
    return std::move(*pending);
  }
  if (has_zip_extension(source.path)) {
    if (auto done = extract_source(source.path, staged, trust, extracted); !done) {
      return fail(done.error());
    }
    if (auto top = check_archive_top(staged, source); !top) {
      return fail(top.error());
    }
    return std::nullopt;
  }
  return fail(Error{what_stands_at(source.path), nullptr}.wrap(
      "install expects a widget directory or .zip file"));
}

// The staged tree becomes the payload: by a rename when both lie on one
// file system, since the staged tree is ours and holds exactly what a copy
// would, else by copying it.
Status fill_payload(const std::string& staged, const std::string& payload) {
  auto moved = fs::rename_within_filesystem(staged, payload);
  if (!moved) return fail(moved.error());
  if (*moved) return {};
  if (auto made = fs::make_directory(payload); !made) return made;
  return copy_tree(staged, payload, {.start_writeback = true});
}

// Brings the staged tree to `version_dir` by one rename of a complete
// payload. The staging directory's mark names the version and its note
// identifies the payload: both are on disk before the rename, and they go
// only once the registry records the version or the version is gone, so
// the next install can tell a version that a run killed in between placed
// from anything else (clear_stale_installs). One flush of the file system
// costs one journal commit, where an fsync per file would cost one each.
Result<PlacedVersion> place_version(const Paths& paths,
                                    const std::string& staged,
                                    const std::string& widget_dir,
                                    const std::string& version_dir,
                                    const std::string& id,
                                    const std::string& version) {
  if (auto made = fs::create_directories(widget_dir); !made) {
    return fail(made.error());
  }
  auto staging = OwnedDirectory::create(widget_dir, STAGING_PREFIX,
                                        STAGING_PURPOSE, {{"version", version}});
  if (!staging) return fail(staging.error());
  const std::string payload = fs::join(staging->path(), "payload");
  if (auto filled = fill_payload(staged, payload); !filled) {
    return fail(filled.error());
  }
  if (auto noted = note_payload(staging->path(), payload); !noted) {
    return fail(noted.error());
  }
  if (auto synced = fs::sync_filesystem(widget_dir); !synced) {
    return fail(synced.error());
  }
  // Never over what stands there now: a directory made at the version's
  // place while this install ran, even an empty one, is someone else's.
  if (auto renamed = fs::rename_no_replace(payload, version_dir); !renamed) {
    if (is_os_error(renamed.error(), EEXIST) ||
        is_os_error(renamed.error(), ENOTEMPTY)) {
      return already_installed(id, version);
    }
    return fail(renamed.error());
  }
  PlacedVersion placed(paths, std::move(*staging), version_dir, id, version);
  // The rename on disk before the registry names the version.
  if (auto synced = fs::sync_directory(widget_dir); !synced) {
    return fail(synced.error());
  }
  return placed;
}

// Other content under a recorded version: installing it would make the
// record lie, so the recorded version has to go first.
std::unexpected<Error> recorded_otherwise(const std::string& id,
                                         const std::string& version) {
  return fail(Error{cat("the digest recorded for ", id, "@", version,
                        " differs from this content's; `zelkon remove ", id, " ",
                        version, "` comes first"),
                    nullptr}
                  .wrap(cat("version already installed: ", id, "@", version)));
}

// The same content as recorded for a version whose copy in the store is
// missing or damaged: a new copy takes the place of the old, which goes to
// the trash whole (back in place should the new one fail to arrive), and
// the record stays as it is, one record for the version.
Result<Json> repair(const Paths& paths, const std::string& staged,
                    const std::string& widget_dir, const std::string& version_dir,
                    const std::string& id, const std::string& version,
                    const std::string& sha, StoredCopy copy) {
  std::optional<Trash> damaged;
  if (copy == StoredCopy::DAMAGED) {
    auto taken = Trash::take(paths, version_dir);
    if (!taken) return fail(taken.error());
    damaged.emplace(std::move(*taken));
  }
  auto placed =
      place_version(paths, staged, widget_dir, version_dir, id, version);
  if (!placed) {
    if (damaged) (void)damaged->put_back();
    return fail(placed.error());
  }
  placed->keep();
  return Json{{"id", id}, {"repaired", true}, {"sha256", sha}, {"version", version}};
}

}  // namespace

Result<Json> install(const Paths& paths, const std::string& source,
                     const InstallOptions& options) {
  // Checking is on exactly when the trusted keys' folder exists; without
  // it, finding that out is all it costs.
  auto keys = load_trusted_keys(paths.config_dir);
  if (!keys) return fail(keys.error());
  Trust trust;
  trust.keys = *keys ? &**keys : nullptr;
  trust.allow_unsigned = options.allow_unsigned;
  remove_stale_scratch();
  auto scratch = create_scratch_directory();
  if (!scratch) return fail(scratch.error());
  const std::string staged = fs::join(scratch->path(), "widget");
  if (auto made = fs::make_directory(staged); !made) return fail(made.error());
  // Looked at once: messages name the source as given, never the staged
  // copy, and as what it was when staged.
  const WidgetSource shown{source, !fs::is_directory(source)};
  KnownContents extracted;
  trust.scratch = scratch->path();
  auto staged_sha = stage(shown, staged, paths, trust, extracted);
  if (!staged_sha) return fail(staged_sha.error());

  auto manifest = load_manifest(staged, shown);
  if (!manifest) return fail(manifest.error());
  // load_manifest guarantees both are strings that meet their rules.
  const std::string id = manifest->at("id").get<std::string>();
  const std::string version = manifest->at("version").get<std::string>();
  auto signer = check_signed_widget(trust.archive, source, id, version, options.allow_unsigned);
  if (!signer) return fail(signer.error());

  // Read and checked before the store is touched: a registry that cannot
  // take the record must not leave a version behind that it does not list,
  // and one that cannot be read cannot tell what is installed.
  auto registry = Registry::read(paths.installations_path);
  if (!registry) return fail(registry.error());
  if (auto shaped = check_top_level(*registry, "installations.json"); !shaped) {
    return fail(shaped.error());
  }
  // Only this widget's entry is built, however large the registry.
  Json slice = Json::object();
  if (auto entry = registry->member(id)) slice[id] = std::move(*entry);
  if (auto shaped = check_registry_shape(slice, id); !shaped) {
    return fail(shaped.error());
  }
  const std::string widget_dir = fs::join(paths.plugins_dir, id);
  const std::string version_dir = fs::join(widget_dir, version);
  clear_stale_installs(paths, widget_dir, id, slice);
  const std::optional<std::string> recorded = recorded_digest(slice, id, version);
  if (!recorded && fs::exists(version_dir)) return already_installed(id, version);

  std::string sha;
  if (!*staged_sha || recorded) {
    auto computed = *staged_sha ? (*staged_sha)->wait() : digest(staged, extracted);
    if (!computed) return fail(computed.error());
    sha = *computed;
    staged_sha->reset();
  }
  if (recorded) {
    if (sha != *recorded) return recorded_otherwise(id, version);
    const StoredCopy copy = stored_copy(version_dir, *recorded);
    if (copy == StoredCopy::WHOLE) return already_installed(id, version);
    return repair(paths, staged, widget_dir, version_dir, id, version, sha, copy);
  }

  // From here on every way out but the recorded one, an exception included,
  // takes the version out of the store again.
  auto placed =
      place_version(paths, staged, widget_dir, version_dir, id, version);
  if (!placed) return fail(placed.error());
  // The digest of a copied directory is finished while the flush of its
  // placing goes on, and is needed only now.
  if (*staged_sha) {
    auto waited = (*staged_sha)->wait();
    if (!waited) return fail(waited.error());
    sha = *waited;
  }
  add_version_record(slice, id, version, sha, *signer);
  Status written = registry->set(id, slice[id]);
  if (written) written = registry->write(paths.installations_path);
  if (!written) return fail(written.error());
  placed->keep();
  Json result{{"id", id}, {"sha256", sha}, {"version", version}};
  if (!signer->is_null()) result["signer"] = *signer;
  return result;
}

}  // namespace zelkon
