// The registry shapes commands rely on, checked here and only here, each
// fault with one wording whichever command meets it.
//
// The program only ever writes objects keyed by id, entries that are
// objects with a "versions" array, and records with a string "version". A
// hand-edited file can hold anything else; these checks turn that into an
// error before a command writes, instead of a throw or a silent rewrite.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "store/registry/registry.h"

namespace zelkon {

// Succeeds when the top level of `file` ("installations.json" or
// "enabled.json") is an object, the one shape a writer can change.
Status check_top_level(const Json& document, std::string_view file);
Status check_top_level(const Registry& document, std::string_view file);

// The entry of `id`, or null when the top level is not an object or has no
// member `id`: both read as "not installed".
const Json* find_entry(const Json& installations, const std::string& id);

// The "versions" array of `entry`. REQUIRES: `entry` is the entry of `id`.
Result<const Json*> versions_of(const Json& entry, const std::string& id);

// The "version" string of one record of `id`'s "versions".
Result<std::string> version_of(const Json& record, const std::string& id);

// The "sha256" string of one record of `id`'s "versions".
Result<std::string> sha256_of(const Json& record, const std::string& id);

// The "version" of the last record of `versions`, the most recently
// installed one, whatever its version number says.
Result<std::string> newest_version_of(const Json& versions,
                                      const std::string& id);

// Whether a record's "version" is a string equal to `version`, byte for
// byte. Records of any other shape never match.
bool has_version(const Json& record, const std::string& version);

}  // namespace zelkon
