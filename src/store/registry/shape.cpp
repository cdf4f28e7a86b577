/*
 * Looks into parsed registry JSON one level at a time: the top level, a widget's entry, its
 * versions array, then the strings of one record. Each step tests the type before using the value,
 * so a wrong shape comes back as an error, null or false. The pointers handed out point into the
 * caller's Json and hold only while it lives unchanged.
 */
#include "store/registry/shape.h"

#include "common/text.h"

namespace zelkon {

namespace {

// Null covers a record that is no object, a missing member and a non-string alike, so version_of
// can report them and has_version can treat them as no match.
const std::string* version_string(const Json& record) {
  if (!record.is_object()) return nullptr;
  auto it = record.find("version");
  if (it == record.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

Status object_or_error(bool is_object, std::string_view file) {
  if (!is_object) return fail(cat(file, " is not a JSON object"));
  return {};
}

}  // namespace

Status check_top_level(const Json& document, std::string_view file) {
  return object_or_error(document.is_object(), file);
}

Status check_top_level(const Registry& document, std::string_view file) {
  return object_or_error(document.is_object(), file);
}

const Json* find_entry(const Json& installations, const std::string& id) {
  if (!installations.is_object()) return nullptr;
  auto it = installations.find(id);
  return it == installations.end() ? nullptr : &*it;
}

Result<const Json*> versions_of(const Json& entry, const std::string& id) {
  if (!entry.is_object()) {
    return fail(cat("installations.json: entry for ", id, " is not an object"));
  }
  auto it = entry.find("versions");
  // An empty array passes here; newest_version_of is what refuses it.
  if (it == entry.end() || !it->is_array()) {
    return fail(cat("installations.json: versions of ", id, " is not an array"));
  }
  return &*it;
}

Result<std::string> version_of(const Json& record, const std::string& id) {
  if (const std::string* version = version_string(record)) return *version;
  return fail(cat("installations.json: a version record of ", id,
                  " has no version string"));
}

Result<std::string> sha256_of(const Json& record, const std::string& id) {
  auto it = record.find("sha256");
  if (it == record.end() || !it->is_string()) {
    return fail(cat("installations.json: a version record of ", id,
                    " has no sha256 string"));
  }
  return it->get<std::string>();
}

Result<std::string> newest_version_of(const Json& versions,
                                      const std::string& id) {
  // Tested first because back() on an empty array is undefined. Order decides, not comparison:
  // records "2.0" then "1.5" give "1.5".
  if (versions.empty()) {
    return fail(cat("installations.json: ", id, " has no version records"));
  }
  return version_of(versions.back(), id);
}

bool has_version(const Json& record, const std::string& version) {
  const std::string* own = version_string(record);
  return own && *own == version;
}

}  // namespace zelkon
