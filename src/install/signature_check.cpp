/*
 * Decides whether an archive or directory may be installed when installs are checked against
 * trusted keys, and who is recorded as its signer. check_archive_signature runs first and fills a
 * CheckedArchive; check_signed_widget later takes that same object together with the id and
 * version found in the archive. Refusals come in two kinds: those passed through admit_unsigned
 * yield to allow_unsigned, while a direct fail stands whatever the flag. A new refusal must
 * therefore pick its route deliberately.
 */
#include "install/signature_check.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "common/error_kind.h"
#include "common/printable.h"
#include "common/text.h"
#include "common/utf8.h"
#include "trust/minisign_text.h"
#include "trust/verify.h"

namespace zelkon {

namespace {

constexpr std::string_view SIGNATURE_SUFFIX = ".minisig";
// The archive is copied in pieces of this size while it is hashed.
constexpr size_t HASH_COPY_BUFFER = 256 * 1024;

// Refuses for `cause` unless the user said to install unsigned archives.
Status admit_unsigned(const std::string& cause, bool allow_unsigned) {
  if (allow_unsigned) return {};
  return fail(cat(cause, " ", ALLOW_UNSIGNED_HINT));
}

std::string key_named(const TrustedKey& key) {
  return cat("key ", key_id_text(key.id), " (", printable(key.file), ")");
}

// The text of the signature file, or nullopt when there is none.
Result<std::optional<std::string>> read_signature_file(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the file type
  // check below then refuses it.
  auto fd = fs::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (!fd) {
    // Only a missing file counts as unsigned. Another failure, such as EACCES, stays an error,
    // because returning nullopt would let allow_unsigned skip a signature that exists but could
    // not be read.
    if (is_os_error(fd.error(), ENOENT)) return std::nullopt;
    return fail(fd.error().wrap(cat("cannot open the signature ", printable(path))));
  }
  auto st = fs::fstat(fd->get());
  if (!st) return fail(st.error());
  if (!S_ISREG(st->st_mode)) {
    return fail(cat("the signature ", printable(path), " is not a regular file"));
  }
  auto text = read_at_most(fd->get(), SIGNATURE_FILE_LIMIT);
  if (!text) return fail(text.error().wrap(cat("cannot read the signature ", printable(path))));
  return std::move(*text);
}

// A file with no name in `dir`, for the copy; where the file system cannot
// make one, a file made there exclusively and unlinked at once.
Result<fs::Fd> open_private_copy(const std::string& dir) {
  auto fd = fs::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // EOPNOTSUPP means the file system has no O_TMPFILE, and EISDIR comes from a kernel that does
  // not know the flag and sees a directory opened for writing. Other errors, such as a full disk,
  // are returned as they are.
  if (fd || !(is_os_error(fd.error(), EOPNOTSUPP) || is_os_error(fd.error(), EISDIR))) {
    return fd;
  }
  const std::string path = fs::join(dir, "archive.zip");
  fd = fs::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // The open descriptor keeps the file alive after its name is gone, so the caller gets the same
  // kind of nameless file either way.
  if (fd) fs::discard_file(path);
  return fd;
}

// Copies `source` into a new private file in `scratch` and hashes what it
// copied: the bytes the signature is checked against are the very bytes
// the ZIP reader gets, whatever happens to the archive meanwhile.
Result<fs::Fd> copy_and_hash(int source, const std::string& scratch, FileHash& hash) {
  auto copy = open_private_copy(scratch);
  if (!copy) return fail(copy.error().wrap("cannot make a private copy of the archive"));
  std::vector<char> buffer(HASH_COPY_BUFFER);
  for (;;) {
    auto n = fs::read_some(source, buffer);
    if (!n) return fail(n.error());
    if (*n == 0) return copy;
    const std::string_view piece(buffer.data(), *n);
    // The hash and the write take the same buffer from a single read. Hashing in one pass and
    // copying in another would let the archive change in between.
    hash.update(piece);
    if (auto written = fs::write_to_file(copy->get(), piece); !written) {
      return fail(written.error().wrap("cannot make a private copy of the archive"));
    }
  }
}

// Carries no hint about allow_unsigned, since its caller returns it without consulting the flag.
std::unexpected<Error> altered(const std::string& archive, const std::string& signature) {
  return fail(cat(printable(archive), " does not match its signature ", printable(signature),
                  ": the archive or the signature was altered or damaged. A partial "
                  "download is the common cause: download both again"));
}

// The signature and its claim, or an error saying why it cannot be used.
Result<std::pair<Signature, std::optional<WidgetClaim>>> read_signature(
    const std::string& path, const std::string& text) {
  const std::string unusable = cat("the signature ", printable(path), " cannot be used");
  auto signature = parse_signature(text);
  if (!signature) return fail(signature.error().wrap(unusable));
  // A comment without the widget field is not an error here: the claim is then empty, and
  // check_archive_signature treats that as a doubt. Only a failure of widget_claim itself ends the
  // install.
  auto claim = widget_claim(signature->trusted_comment);
  if (!claim) return fail(claim.error().wrap(unusable));
  return std::pair{std::move(*signature), std::move(*claim)};
}

}  // namespace

Result<CheckedArchive> check_archive_signature(const TrustedKeys& keys,
                                               const std::string& archive,
                                               const std::string& scratch,
                                               bool allow_unsigned) {
  auto source = fs::open(archive, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (!source) {
    return fail(source.error().wrap(cat("cannot open ", printable(archive))));
  }
  CheckedArchive checked;
  const std::string signature_path = archive + std::string(SIGNATURE_SUFFIX);
  auto text = read_signature_file(signature_path);
  if (!text) return fail(text.error());
  if (!*text) {
    const std::string cause =
        cat(printable(archive), " is not signed: there is no ", printable(signature_path),
            ", and installs are checked against the keys in ", printable(keys.dir));
    if (auto admitted = admit_unsigned(cause, allow_unsigned); !admitted) return fail(admitted.error());
    // The original descriptor is handed on without a copy, as there is no signature to tie the
    // bytes to. verified_by stays empty, which later makes check_signed_widget name no signer.
    checked.bytes = std::move(*source);
    return checked;
  }
  // Parsing comes before the key lookup, so a malformed signature is refused even when its key
  // would be unknown and allow_unsigned is set.
  auto signature = read_signature(signature_path, **text);
  if (!signature) return fail(signature.error());
  const auto& [parsed, claim] = *signature;
  const TrustedKey* key = keys.find(parsed.key_id);
  if (!key) {
    const std::string cause =
        cat(printable(signature_path), " is signed by key ", key_id_text(parsed.key_id),
            ", which no file in ", printable(keys.dir), " holds");
    if (auto admitted = admit_unsigned(cause, allow_unsigned); !admitted) return fail(admitted.error());
    checked.bytes = std::move(*source);
    return checked;
  }

  auto st = fs::fstat(source->get());
  if (!st) return fail(st.error());
  // Checked before copying, because reading a device or a FIFO might never reach an end.
  if (!S_ISREG(st->st_mode)) return fail("invalid Zip archive: not a file");
  FileHash hash;
  auto copy = copy_and_hash(source->get(), scratch, hash);
  if (!copy) return fail(copy.error());
  // Everything below relies on this check having passed: the key and the claim are stored only
  // once the signature matches the hash of the copied bytes. The flag is not asked, so a mismatch
  // cannot be admitted as unsigned.
  if (!signature_verifies(parsed, *key, hash.finish())) return altered(archive, signature_path);
  checked.bytes = std::move(*copy);
  checked.verified_by = *key;
  checked.claim = claim;

  // At most one doubt is reported, and expiry comes first: an expired key whose comment also lacks
  // the widget field is refused for the expiry alone.
  std::string doubt;
  if (key_expired(*key, std::time(nullptr))) {
    doubt = cat(printable(signature_path), " is signed by ", key_named(*key),
                ", which is trusted only before ", *key->valid_before);
  } else if (!claim) {
    doubt = cat(printable(signature_path),
                " was not made for a zelkon widget: its trusted comment has no field "
                "zelkon-widget:ID@VERSION");
  }
  if (!doubt.empty()) {
    if (auto admitted = admit_unsigned(doubt, allow_unsigned); !admitted) return fail(admitted.error());
    // verified_by and claim stay set beside this flag, so a claim made by an expired key is still
    // compared with the archive's id and version later.
    checked.admitted_unsigned = true;
  }
  return checked;
}

Status check_directory_unsigned(const TrustedKeys& keys, const std::string& source,
                                bool allow_unsigned) {
  return admit_unsigned(
      cat(printable(source), " is a widget directory, and only .zip archives can be signed; "
                             "installs are checked against the keys in ",
          printable(keys.dir)),
      allow_unsigned);
}

Result<Json> check_signed_widget(const CheckedArchive& checked, const std::string& archive,
                                 const std::string& id, const std::string& version,
                                 bool allow_unsigned) {
  if (!checked.verified_by) return Json(nullptr);
  const TrustedKey& key = *checked.verified_by;
  if (checked.claim && (checked.claim->id != id || checked.claim->version != version)) {
    return fail(cat("the signature of ", printable(archive), " was made for ",
                    printable(checked.claim->id), "@", printable(checked.claim->version),
                    ", but the archive holds ", printable(id), "@", printable(version)));
  }
  if (checked.admitted_unsigned) return Json(nullptr);
  // A key limited to certain ids may still have a valid signature over another widget. With
  // allow_unsigned that installs, but null is returned so the record does not credit a key that
  // may not sign this id.
  if (!key_allows(key, id)) {
    std::string allowed;
    for (const std::string& word : key.ids) allowed += cat(allowed.empty() ? "" : " ", printable(word));
    const std::string cause = cat(key_named(key), " may sign only ", allowed, ", not ",
                                  printable(id));
    if (auto admitted = admit_unsigned(cause, allow_unsigned); !admitted) return fail(admitted.error());
    return Json(nullptr);
  }
  return Json{{"key", key_id_text(key.id)}, {"name", utf8_lossy(key.name)}};
}

}  // namespace zelkon
