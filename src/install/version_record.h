// The change install makes to installations.json.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"

namespace zelkon {

// Succeeds when `registry` has the shape that add_version_record extends:
// an object whose member `id`, if present, is an object holding a
// "versions" array. Checked before the store is touched, so a registry
// that cannot take the record stops the install with nothing written.
Status check_registry_shape(const Json& registry, const std::string& id);

// True only when `registry` is an object that holds no record of `version`
// for `id`: no entry for `id`, or an entry whose "versions" array lacks it.
// A registry of any other shape cannot tell, and the answer is false.
bool lacks_record(const Json& registry, const std::string& id,
                  const std::string& version);

// The "sha256" of the last record of `version` for `id`, the one that the
// install which made its directory appended; nothing when `registry`
// records no such version or that record holds no digest string.
std::optional<std::string> recorded_digest(const Json& registry, const std::string& id,
                                           const std::string& version);

// Appends {"sha256", "version"} to the "versions" of `id`'s entry, creating
// the entry {"active": null, "versions": []} when missing; with "signer"
// too when `signer` is not null.
// REQUIRES: check_registry_shape(registry, id) succeeded.
void add_version_record(Json& registry, const std::string& id,
                        const std::string& version, const std::string& sha256,
                        const Json& signer = nullptr);

}  // namespace zelkon
