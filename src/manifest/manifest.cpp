#include "manifest/manifest.h"

#include "common/fs.h"
#include "common/text.h"
#include "common/utf8.h"
#include "manifest/entry.h"
#include "manifest/faults.h"
#include "manifest/rules.h"
#include "manifest/value_text.h"

namespace zelkon {

namespace {

// Checked in this order: of several that are missing, the first is the
// report's first line.
constexpr std::string_view REQUIRED_MEMBERS[] = {
    "schemaVersion", "id",      "name",    "version",       "description",
    "author",        "license", "kind",    "runtime",       "compatibility",
    "permissions",
};

// Every way of not getting text out of the file reads as a missing
// manifest; the system's reason is kept underneath.
Result<std::string> read_manifest_text(const std::string& widget_dir,
                                       const WidgetSource& source) {
  auto text = fs::read_file(fs::join(widget_dir, "manifest.json"));
  Error cause;
  if (!text) {
    cause = text.error();
  } else if (!is_valid_utf8(*text)) {
    cause = Error{"stream did not contain valid UTF-8", nullptr};
  } else {
    return std::move(*text);
  }
  return fail(cause.wrap(cat("missing manifest.json in ", source.shown())));
}

// The members each object of the manifest is checked for; a member that is
// none of these may be a misspelling of one that is missing.
constexpr std::string_view RUNTIME_MEMBERS[] = {"type", "entry"};
// Each a pair: the second is checked after the first.
constexpr std::string_view COMPATIBILITY_MEMBERS[] = {"compositors", "architectures"};
constexpr std::string_view PERMISSIONS_MEMBERS[] = {"network", "processExecution"};

void check_required_members(const Json& manifest, ManifestFaults& faults) {
  for (std::string_view key : REQUIRED_MEMBERS) {
    if (!manifest.contains(key)) {
      faults.add(cat("missing required field: ", key),
                 missing_member(key, key, manifest, REQUIRED_MEMBERS));
    }
  }
}

// A member that is there, with its dotted path, for the checks of its value.
struct Member {
  std::string path;
  const Json* value;  // nullptr: missing, and said so already or below
};

Member member(const Json& manifest, const char* key) {
  const auto found = manifest.find(key);
  return {key, found == manifest.end() ? nullptr : &*found};
}

// "PATH is VALUE; allowed: ALLOWED".
std::string found_instead(std::string_view path, const Json& value, std::string_view allowed) {
  return cat(path, " is ", shown_value(value), "; allowed: ", allowed);
}

// Only the integer 1: the number 1.0 and the string "1" are other schemas.
bool is_schema_one(const Json& value) {
  return value.is_number_integer() && value.get<long long>() == 1;
}

void check_schema_and_kind(const Json& manifest, ManifestFaults& faults) {
  constexpr const char* UNSUPPORTED = "unsupported manifest schema or kind";
  if (const auto schema = member(manifest, "schemaVersion");
      schema.value && !is_schema_one(*schema.value)) {
    faults.add(UNSUPPORTED, found_instead(schema.path, *schema.value, "the integer 1"));
  }
  if (const auto kind = member(manifest, "kind"); kind.value && *kind.value != "desktop-widget") {
    faults.add(UNSUPPORTED, found_instead(kind.path, *kind.value, "\"desktop-widget\""));
  }
}

// Both types are tested before either rule, so a non-string version is
// reported before a malformed id.
void check_identity(const Json& manifest, ManifestFaults& faults) {
  const auto id = member(manifest, "id");
  const auto version = member(manifest, "version");
  const bool id_text = id.value && id.value->is_string();
  const bool version_text = version.value && version.value->is_string();
  if (id.value && !id_text) {
    faults.add("id must be a string", found_instead(id.path, *id.value, "a string"));
  }
  if (version.value && !version_text) {
    faults.add("version must be a string",
               found_instead(version.path, *version.value, "a string"));
  }
  if (id_text) {
    if (auto fault = id_fault(id.value->get_ref<const std::string&>()); !fault.empty()) {
      faults.add("id must be a reverse-domain identifier", std::move(fault));
    }
  }
  if (version_text) {
    if (auto fault = version_fault(version.value->get_ref<const std::string&>());
        !fault.empty()) {
      faults.add("version must be semantic version x.y.z", std::move(fault));
    }
  }
}

// The runtime's entry when it is a path to check on disk, else nullptr.
const std::string* check_runtime(const Json& manifest, ManifestFaults& faults) {
  const auto runtime = member(manifest, "runtime");
  if (!runtime.value) return nullptr;
  if (!runtime.value->is_object()) {
    faults.add("runtime must be an object",
               found_instead("runtime", *runtime.value, "an object with \"type\" and \"entry\""));
    return nullptr;
  }
  const Json& object = *runtime.value;
  constexpr const char* TYPES = "\"hosted\", \"standalone\"";
  const auto type = object.find("type");
  if (type == object.end()) {
    faults.add("runtime.type is required",
               missing_member("runtime.type", "type", object, RUNTIME_MEMBERS));
  } else if (!type->is_string()) {
    faults.add("runtime.type is required", found_instead("runtime.type", *type, TYPES));
  } else if (*type != "hosted" && *type != "standalone") {
    faults.add("invalid runtime", found_instead("runtime.type", *type, TYPES));
  }
  const auto entry = object.find("entry");
  if (entry == object.end()) {
    faults.add("invalid runtime",
               missing_member("runtime.entry", "entry", object, RUNTIME_MEMBERS));
    return nullptr;
  }
  if (!entry->is_string() || entry->get_ref<const std::string&>().empty()) {
    faults.add("invalid runtime",
               found_instead("runtime.entry", *entry,
                             "the path of a file in the widget, such as \"main.qml\""));
    return nullptr;
  }
  return &entry->get_ref<const std::string&>();
}

// The members of `object_key` named in `members`, each of the type that
// `is_type` tests. An object that is not one fails its first member only.
void check_inner_members(const Json& manifest, const char* object_key,
                         const std::string_view (&members)[2],
                         bool (Json::*is_type)() const noexcept, std::string_view rule,
                         std::string_view allowed, ManifestFaults& faults) {
  const auto holder = member(manifest, object_key);
  if (!holder.value) return;
  for (std::string_view key : members) {
    const std::string path = cat(object_key, ".", key);
    const std::string message = cat(path, " must be ", rule);
    if (!holder.value->is_object()) {
      faults.add(message, found_instead(object_key, *holder.value,
                                        cat("an object with \"", members[0], "\" and \"",
                                            members[1], "\"")));
      return;
    }
    const auto found = holder.value->find(key);
    if (found == holder.value->end()) {
      faults.add(message, missing_member(path, key, *holder.value, members));
    } else if (!((*found).*is_type)()) {
      faults.add(message, found_instead(path, *found, allowed));
    }
  }
}

// The rules after the parse, in the order that decides which of several
// faults comes first. Every fault is gathered: a rule is skipped only when
// a fault already reported leaves it nothing to test.
Status check_manifest(const std::string& widget_dir, const Json& manifest) {
  if (!manifest.is_object()) return fail("manifest must be a JSON object");
  ManifestFaults faults;
  check_required_members(manifest, faults);
  check_schema_and_kind(manifest, faults);
  check_identity(manifest, faults);
  const std::string* entry = check_runtime(manifest, faults);
  check_inner_members(manifest, "compatibility", COMPATIBILITY_MEMBERS, &Json::is_array,
                      "an array", "an array, such as [\"orvix\"]", faults);
  check_inner_members(manifest, "permissions", PERMISSIONS_MEMBERS, &Json::is_boolean,
                      "boolean", "true, false", faults);
  if (entry) {
    if (auto fault = widget_file_fault(widget_dir, *entry); !fault.empty()) {
      faults.add("runtime.entry must be a regular file", std::move(fault));
    }
  }
  return faults.result();
}

}  // namespace

Result<Json> load_manifest(const std::string& widget_dir,
                           const WidgetSource& source) {
  auto text = read_manifest_text(widget_dir, source);
  if (!text) return fail(text.error());
  auto manifest = parse_json(*text);
  if (!manifest) {
    // The reader's message has the line and column but no file.
    return fail(manifest.error().wrap(
        cat(source.shown("manifest.json"), " is not valid JSON")));
  }
  if (auto checked = check_manifest(widget_dir, *manifest); !checked) {
    return fail(checked.error());
  }
  return manifest;
}

Result<Json> load_manifest(const std::string& widget_dir) {
  return load_manifest(widget_dir, WidgetSource{widget_dir});
}

}  // namespace zelkon
