// The check of a publisher's signature that install makes when the user
// trusts keys: over the archive's bytes before any decoder reads them, and
// against the manifest once it is read.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "common/fs.h"
#include "common/json.h"
#include "trust/signature.h"
#include "trust/trusted_keys.h"

namespace zelkon {

// The words that end every refusal that --allow-unsigned overrules.
inline constexpr std::string_view ALLOW_UNSIGNED_HINT = "(--allow-unsigned installs it anyway)";

// The archive as the check leaves it for the ZIP reader.
struct CheckedArchive {
  // Its bytes: a private copy, made while it was hashed, when a signature
  // was checked; else the archive itself, which the user admitted unsigned.
  fs::Fd bytes;
  // The trusted key whose signature verified, and what its comment claims.
  std::optional<TrustedKey> verified_by;
  std::optional<WidgetClaim> claim;
  // Whether --allow-unsigned let a doubt pass (an expired key, a comment
  // without the widget field): the install then names no signer.
  bool admitted_unsigned = false;
};

// Opens `archive` and checks its signature `archive`.minisig against
// `keys`, copying the archive into a file with no name in `scratch`.
// Refusals that --allow-unsigned may overrule end in ALLOW_UNSIGNED_HINT;
// a signature that does not verify, is malformed or is of the legacy form
// is refused whatever the flag.
Result<CheckedArchive> check_archive_signature(const TrustedKeys& keys,
                                               const std::string& archive,
                                               const std::string& scratch,
                                               bool allow_unsigned);

// A widget directory cannot be signed: refused unless `allow_unsigned`.
Status check_directory_unsigned(const TrustedKeys& keys, const std::string& source,
                                bool allow_unsigned);

// Compares what the signature claims with the manifest's id and version,
// and the key's ids with the id. The signer to record, {"key", "name"}, or
// null when none vouches for this install.
Result<Json> check_signed_widget(const CheckedArchive& checked, const std::string& archive,
                                 const std::string& id, const std::string& version,
                                 bool allow_unsigned);

}  // namespace zelkon
