// Installing one version of a widget from a directory or a .zip archive.
#pragma once

#include <string>

#include "common/error.h"
#include "common/json.h"
#include "store/paths.h"

namespace zelkon {

struct InstallOptions {
  // --allow-unsigned: an archive that no trusted key vouches for, or a
  // directory, installs while the user keeps trusted keys. A signature that
  // fails its check is refused all the same.
  bool allow_unsigned = false;
};

// Returns {"id", "sha256", "version"} of the installed version, and
// "signer" {"key", "name"} when a trusted key's signature vouched for it.
// REQUIRES: the caller holds the StoreLock (the dispatch takes it). Taking
// it here again would wait forever: flock locks of two opens of the data
// root conflict even within one process.
Result<Json> install(const Paths& paths, const std::string& source,
                     const InstallOptions& options = {});

}  // namespace zelkon
