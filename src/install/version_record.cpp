/*
 * Reads and extends the per-widget version lists in the parsed registry, working on the Json in
 * memory only. An install checks the shape first, since add_version_record indexes into the entry
 * without checking it.
 */
#include "install/version_record.h"

#include "store/registry/shape.h"

namespace zelkon {

Status check_registry_shape(const Json& registry, const std::string& id) {
  if (auto shaped = check_top_level(registry, "installations.json"); !shaped) {
    return shaped;
  }
  const Json* entry = find_entry(registry, id);
  if (!entry) return {};
  if (auto versions = versions_of(*entry, id); !versions) {
    return fail(versions.error());
  }
  return {};
}

bool lacks_record(const Json& registry, const std::string& id,
                  const std::string& version) {
  // False is the cautious answer throughout: callers take a version directory out of the store
  // only on true, so an unreadable registry leaves it in place.
  if (!registry.is_object()) return false;
  const auto entry = registry.find(id);
  if (entry == registry.end()) return true;
  // Makes the at("versions") below safe to iterate.
  if (!check_registry_shape(registry, id)) return false;
  for (const Json& record : entry->at("versions")) {
    const auto recorded = record.find("version");
    // A record we never wrote cannot be read: it might be this version.
    if (recorded == record.end() || !recorded->is_string()) return false;
    if (*recorded == version) return false;
  }
  return true;
}

std::optional<std::string> recorded_digest(const Json& registry, const std::string& id,
                                           const std::string& version) {
  const Json* entry = find_entry(registry, id);
  if (!entry) return std::nullopt;
  auto versions = versions_of(*entry, id);
  if (!versions) return std::nullopt;
  // Searched from the end because a version may be recorded twice: with digests A then B for 1.0,
  // B is returned. If that last record has no usable digest, the result is nullopt, not A.
  for (auto it = (*versions)->rbegin(); it != (*versions)->rend(); ++it) {
    if (!has_version(*it, version)) continue;
    auto sha = sha256_of(*it, id);
    return sha ? std::optional(*sha) : std::nullopt;
  }
  return std::nullopt;
}

void add_version_record(Json& registry, const std::string& id,
                        const std::string& version,
                        const std::string& sha256, const Json& signer) {
  if (!registry.contains(id)) {
    // A new entry starts with no active version; an existing entry keeps its "active" value.
    registry[id] = Json{{"active", nullptr}, {"versions", Json::array()}};
  }
  Json record{{"sha256", sha256}, {"version", version}};
  if (!signer.is_null()) record["signer"] = signer;
  registry[id]["versions"].push_back(std::move(record));
}

}  // namespace zelkon
