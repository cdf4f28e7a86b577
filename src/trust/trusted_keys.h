// The keys a user trusts to sign widgets: the files CONFIG/trusted-keys/
// NAME.pub. Checking is on exactly when that folder exists, and zelkon only
// ever reads it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "trust/trusted_key.h"

namespace zelkon {

inline constexpr std::string_view TRUSTED_KEYS_DIR = "trusted-keys";

struct TrustedKeys {
  std::string dir;  // the folder's path, for messages
  std::vector<TrustedKey> keys;  // in the order of their files' names

  // The key with the id `id`, or nullptr.
  const TrustedKey* find(std::span<const uint8_t, 8> id) const;
};

// The folder of trusted keys below the config root.
std::string trusted_keys_dir(const std::string& config_dir);

// The trusted keys, or nullopt when the folder does not exist, which costs
// one failed open. The folder and its files are opened without following
// links and must be a directory and regular files owned by this user or by
// root that no one else may write; every ".pub" file must be a key, and no
// two may hold one key id. Other files in the folder are left alone. Each
// refusal names the file.
Result<std::optional<TrustedKeys>> load_trusted_keys(const std::string& config_dir);

}  // namespace zelkon
