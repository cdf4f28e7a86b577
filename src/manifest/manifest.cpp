#include "manifest/manifest.h"

#include "common/fs.h"
#include "common/text.h"
#include "common/utf8.h"
#include "manifest/entry.h"
#include "manifest/rules.h"

namespace zelkon {

namespace {

// Checked in this order, so a manifest missing several names the first.
constexpr const char* REQUIRED_MEMBERS[] = {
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

Status check_required_members(const Json& manifest) {
  for (const char* key : REQUIRED_MEMBERS) {
    if (!manifest.contains(key)) {
      return fail(cat("missing required field: ", key));
    }
  }
  return {};
}

// Only the integer 1: the number 1.0 and the string "1" are other schemas.
bool is_schema_one(const Json& value) {
  return value.is_number_integer() && value.get<long long>() == 1;
}

Status check_schema_and_kind(const Json& manifest) {
  if (!is_schema_one(manifest["schemaVersion"]) ||
      manifest["kind"] != "desktop-widget") {
    return fail("unsupported manifest schema or kind");
  }
  return {};
}

// Both types are tested before either rule, so a non-string version is
// reported even when the id is malformed.
Status check_identity(const Json& manifest) {
  const Json& id = manifest["id"];
  const Json& version = manifest["version"];
  if (!id.is_string()) return fail("id must be a string");
  if (!version.is_string()) return fail("version must be a string");
  if (!is_reverse_domain_id(id.get_ref<const std::string&>())) {
    return fail("id must be a reverse-domain identifier");
  }
  if (!is_semantic_version(version.get_ref<const std::string&>())) {
    return fail("version must be semantic version x.y.z");
  }
  return {};
}

bool is_member_of_type(const Json& object, const char* key,
                       bool (Json::*is_type)() const noexcept) {
  if (!object.is_object()) return false;
  const auto member = object.find(key);
  return member != object.end() && ((*member).*is_type)();
}

Status check_runtime(const Json& runtime) {
  if (!runtime.is_object()) return fail("runtime must be an object");
  if (!is_member_of_type(runtime, "type", &Json::is_string)) {
    return fail("runtime.type is required");
  }
  const Json& type = runtime["type"];
  if ((type != "hosted" && type != "standalone") ||
      !is_member_of_type(runtime, "entry", &Json::is_string) ||
      runtime["entry"].get_ref<const std::string&>().empty()) {
    return fail("invalid runtime");
  }
  return {};
}

Status check_compatibility(const Json& compatibility) {
  if (!is_member_of_type(compatibility, "compositors", &Json::is_array)) {
    return fail("compatibility.compositors must be an array");
  }
  if (!is_member_of_type(compatibility, "architectures", &Json::is_array)) {
    return fail("compatibility.architectures must be an array");
  }
  return {};
}

Status check_permissions(const Json& permissions) {
  if (!is_member_of_type(permissions, "network", &Json::is_boolean)) {
    return fail("permissions.network must be boolean");
  }
  if (!is_member_of_type(permissions, "processExecution",
                         &Json::is_boolean)) {
    return fail("permissions.processExecution must be boolean");
  }
  return {};
}

Status check_entry(const std::string& widget_dir, const Json& runtime) {
  if (!is_widget_file(widget_dir,
                      runtime["entry"].get_ref<const std::string&>())) {
    return fail("runtime.entry must be a regular file");
  }
  return {};
}

// The rules after the parse, in the order that decides which of several
// faults is reported.
Status check_manifest(const std::string& widget_dir, const Json& manifest) {
  if (!manifest.is_object()) return fail("manifest must be a JSON object");
  Status status = check_required_members(manifest);
  if (status) status = check_schema_and_kind(manifest);
  if (status) status = check_identity(manifest);
  if (status) status = check_runtime(manifest["runtime"]);
  if (status) status = check_compatibility(manifest["compatibility"]);
  if (status) status = check_permissions(manifest["permissions"]);
  if (status) status = check_entry(widget_dir, manifest["runtime"]);
  return status;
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
