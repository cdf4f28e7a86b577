/*
 * Renders the installed widgets as a table of ids, enabled versions and installed versions. Each
 * of the two registry files is read in one of two ways: when own_text gives its text, a line scan
 * picks the values out by indentation, without parsing the whole as JSON; otherwise the parsed
 * document is walked. Both ways fill the same rows and map, which list_view joins by id. An
 * installations file that is no JSON object gives nullopt, which a caller must tell apart from an
 * error and from the text for an empty list.
 */
#include "views/list_view.h"

#include <unordered_map>
#include <vector>

#include "common/json.h"
#include "common/printable.h"
#include "store/registry/registry.h"
#include "views/table.h"
#include "views/versions_order.h"

namespace zelkon::views {

namespace {

struct Row {
  std::string id;
  std::vector<std::string> versions;  // in installation order
};

using Enabled = std::unordered_map<std::string, std::string>;

// The JSON string that starts at `at` (its opening quote), decoded; `at`
// moves past it. Text without escapes is taken as it stands.
std::optional<std::string> take_string(std::string_view line, size_t at) {
  if (at >= line.size() || line[at] != '"') return std::nullopt;
  bool escaped = false;
  size_t end = at + 1;
  for (; end < line.size() && line[end] != '"'; ++end) {
    // A backslash takes the next character with it, so an escaped quote does not end the string.
    // After a backslash at the very end of the line, `end` lies one past the size, hence the >=
    // below.
    if (line[end] == '\\') {
      escaped = true;
      ++end;
    }
  }
  if (end >= line.size()) return std::nullopt;
  const std::string_view token = line.substr(at, end + 1 - at);
  if (!escaped) return std::string(token.substr(1, token.size() - 2));
  auto parsed = parse_json(token);
  if (!parsed || !parsed->is_string()) return std::nullopt;
  return parsed->get<std::string>();
}

size_t indent_of(std::string_view line) {
  const size_t first = line.find_first_not_of(' ');
  // A line of spaces alone counts with its full length, so substr at the indent stays in range,
  // but reading the character there needs a size check first.
  return first == std::string_view::npos ? line.size() : first;
}

// Calls `each` with every line of `text`, line feeds left out.
template <class Each>
void for_each_line(std::string_view text, Each each) {
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    each(text.substr(at, end - at));
    at = end + 1;
  }
}

// installations.json in its own text form, where the layout says what each
// line is: a widget's key at two spaces, its entry's members at four, the
// members of its version records at eight.
std::vector<Row> scan_installations(std::string_view text) {
  std::vector<Row> rows;
  bool in_versions = false;
  for_each_line(text, [&](std::string_view line) {
    const size_t indent = indent_of(line);
    if (indent == 2 && line.size() > 2 && line[2] == '"') {
      if (auto id = take_string(line, 2)) rows.push_back({std::move(*id), {}});
      in_versions = false;
    } else if (indent == 4) {
      // Set anew by each member of the entry, so a "version" nested under a member other than
      // "versions" is not counted.
      in_versions = line.substr(4).starts_with("\"versions\": ");
    } else if (indent == 8 && in_versions && !rows.empty() &&
               line.substr(8).starts_with("\"version\": \"")) {
      // Eight spaces and the 11 characters up to the value put its opening quote at index 19.
      if (auto version = take_string(line, 19)) {
        rows.back().versions.push_back(std::move(*version));
      }
    }
  });
  return rows;
}

// A value as a person reads it: a string as its text, anything else as JSON.
std::string shown(const Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

Enabled scan_enabled(std::string_view text) {
  Enabled enabled;
  for_each_line(text, [&](std::string_view line) {
    if (indent_of(line) != 2 || line.size() < 3 || line[2] != '"') return;
    auto id = take_string(line, 2);
    if (!id) return;
    const size_t value = line.find("\": ", 2);
    if (value == std::string_view::npos) return;
    // For "clock": "1.0", indented by two, the match is at 8 and the value starts at 8 + 3 = 11.
    std::string_view rest = line.substr(value + 3);
    if (rest.ends_with(',')) rest.remove_suffix(1);
    auto version = take_string(rest, 0);
    // A value that is no string keeps its raw text, so null shows as null, as it does through
    // `shown`.
    enabled[*id] = version ? std::move(*version) : std::string(rest);
  });
  return enabled;
}

std::vector<Row> rows_of(const Json& installations) {
  std::vector<Row> rows;
  for (const auto& [id, entry] : installations.items()) {
    Row row{id, {}};
    // An entry of another shape yields end(), and its widget still gets a row, without versions.
    const auto versions = entry.is_object() ? entry.find("versions") : entry.end();
    if (versions != entry.end() && versions->is_array()) {
      for (const Json& record : *versions) {
        if (record.is_object() && record.contains("version")) {
          row.versions.push_back(shown(record["version"]));
        }
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

Result<Enabled> read_enabled(const std::string& path) {
  auto registry = Registry::read(path);
  if (!registry) return fail(registry.error());
  if (const FileBytes* text = registry->own_text()) return scan_enabled(*text);
  Enabled enabled;
  const Json document = std::move(*registry).document();
  // A document that is no object leaves the map empty: the widgets then show "-" and the view does
  // not fail.
  if (document.is_object()) {
    for (const auto& [id, version] : document.items()) enabled[id] = shown(version);
  }
  return enabled;
}


}  // namespace

Result<std::optional<std::string>> list_view(const Paths& paths) {
  auto installations = Registry::read(paths.installations_path);
  if (!installations) return fail(installations.error());
  std::vector<Row> rows;
  if (const FileBytes* text = installations->own_text()) {
    rows = scan_installations(*text);
  } else if (installations->is_object()) {
    rows = rows_of(std::move(*installations).document());
  } else {
    return std::nullopt;
  }
  // Returned before the enabled file is read, so trouble with that file does not matter when
  // nothing is installed.
  if (rows.empty()) return std::optional<std::string>("no widgets installed\n");
  auto enabled = read_enabled(paths.enabled_path);
  if (!enabled) return fail(enabled.error());
  std::vector<std::vector<std::string>> table_rows{{"ID", "ENABLED", "VERSIONS"}};
  table_rows.reserve(rows.size() + 1);
  // Rows come from the installations alone, so an enabled id that is not installed is not listed.
  for (const Row& row : rows) {
    const auto on = enabled->find(row.id);
    table_rows.push_back({printable(row.id),
                          on == enabled->end() ? "-" : printable(on->second),
                          newest_first(row.versions)});
  }
  return std::optional(table(table_rows));
}

}  // namespace zelkon::views
