/*
 * Turns a command's JSON result into sentences or a table for a terminal. view_of() picks a
 * formatter by command name and by the document's shape, and each formatter builds one string that
 * ends in a newline. Members are mostly read through text_of(), which escapes them and fills in
 * for missing ones. Where versions must be ordered, their raw text is kept until the order is
 * settled and escaped only on output. Nothing here keeps state between calls.
 */
#include "views/views.h"

#include <algorithm>
#include <map>
#include <vector>

#include "common/printable.h"
#include "views/table.h"
#include "views/versions_order.h"

namespace zelkon::views {

namespace {

// A member as a person reads it: a string as its text, escaped; anything
// else as its JSON; a missing member as `absent`.
std::string text_of(const Json& document, const char* key, std::string absent = "-") {
  const auto it = document.find(key);
  if (it == document.end() || it->is_null()) return absent;
  // A string is taken by its value, since dump() would put JSON quotes around it.
  return printable(it->is_string() ? it->get<std::string>() : it->dump());
}

std::string line(std::string sentence, bool dry_run) {
  if (dry_run) sentence += " (dry run: nothing changed)";
  return sentence + "\n";
}

// The signer is named only when the document has that member. A missing "repaired" counts as false
// and gives the plain sentence.
std::string installed(const Json& result) {
  std::string what = text_of(result, "id") + " " + text_of(result, "version");
  if (result.contains("signer")) what += ", signed by " + text_of(result, "signer");
  if (result.value("repaired", false)) {
    return "repaired " + what + ": its copy in the store is whole again\n";
  }
  return "installed " + what + "\n";
}

// Serves both validate and a dry run of install, whose document is read here as a manifest; only
// the latter adds the second line.
std::string manifest_checked(const Json& manifest, bool dry_run) {
  std::string out = text_of(manifest, "id") + " " + text_of(manifest, "version") +
                    " is a valid widget: " + text_of(manifest, "name") + "\n";
  if (dry_run) out += "nothing was installed (dry run)\n";
  return out;
}

// enable's document, told by `verb` ("enabled", "rolled back").
std::string activated(const Json& result, bool rolled_back, bool dry_run) {
  const std::string id = text_of(result, "id");
  const std::string version = text_of(result, "version");
  const std::string previous = text_of(result, "previous", "");
  std::string sentence = rolled_back ? "rolled back " + id + " to " + version
                                     : "enabled " + id + " " + version;
  // The empty default makes a missing or null "previous" drop this part, as does enabling the same
  // version again. Going from 1.1.0 to 1.2.0 ends in "1.2.0, was 1.1.0".
  if (!previous.empty() && previous != version) sentence += ", was " + previous;
  return line(sentence, dry_run);
}

// The document has two shapes: with "version" a single version went, without it the whole widget
// did. In both, "removed" holds the id.
std::string removed(const Json& result, bool dry_run) {
  if (result.contains("version")) {
    return line("removed " + text_of(result, "removed") + " " + text_of(result, "version"),
                dry_run);
  }
  return line("removed " + text_of(result, "removed") + " and all its versions", dry_run);
}

std::string described(const Json& info) {
  // Empty text stands for none here, so that the fields below can say "no" and "never" where
  // text_of() would give its usual dash.
  const std::string enabled = text_of(info, "enabled", "");
  const std::string active = text_of(info, "active", "");
  std::string out = text_of(info, "name") + " (" + text_of(info, "id") + ")\n" +
                    text_of(info, "description", "") + "\n\n";
  out += fields({{"Author", text_of(info, "author")},
                 {"License", text_of(info, "license")},
                 {"Enabled", enabled.empty() ? "no" : enabled},
                 {"Last enabled", active.empty() ? "never" : active}});
  std::vector<std::string> versions;
  if (const auto it = info.find("versions"); it != info.end() && it->is_array()) {
    for (const Json& manifest : *it) {
      if (manifest.is_object() && manifest.contains("version")) {
        // The text is kept unescaped because newer() has to compare the version itself. A version
        // that is not a string takes part as its JSON text.
        versions.push_back(manifest["version"].is_string()
                               ? manifest["version"].get<std::string>()
                               : manifest["version"].dump());
      }
    }
  }
  // Sorted by the same order as newest_first(), but duplicates are kept, each on a row of its own.
  std::sort(versions.begin(), versions.end(), newer);
  out += "Installed versions:\n";
  for (const std::string& version : versions) {
    std::string row = "  " + printable(version);
    // `enabled` has already been through printable(), so the version must be escaped too before
    // they are compared; otherwise one holding an escaped character would never be marked.
    if (printable(version) == enabled) row += "  (enabled)";
    out += row + "\n";
  }
  return out;
}

// One row per widget, by id: its name as the newest matching version
// gives it, and the matching versions.
std::string found(const Json& hits) {
  struct Widget {
    std::vector<std::string> versions;
    std::string newest;
    std::string name;
  };
  std::map<std::string, Widget> widgets;
  for (const Json& hit : hits) {
    if (!hit.is_object()) continue;
    // The first hit for an id creates its row, later ones add to it, and the map keeps the rows
    // sorted by id. Hits without an id share the row "-".
    Widget& widget = widgets[text_of(hit, "id")];
    // A string version stays raw, for newer() to compare and for newest_first() to escape once on
    // output. Anything else falls back to text_of(), which gives "-" when it is missing.
    const std::string version = hit.value("version", Json()).is_string()
                                    ? hit["version"].get<std::string>()
                                    : text_of(hit, "version");
    widget.versions.push_back(version);
    // The name follows the newest version whatever the order of the hits. With 1.9.0 and then
    // 1.10.0, 10 beats 9 and the name is replaced; a later 1.2.0 leaves it alone. Of equal
    // versions the first hit keeps its name.
    if (widget.newest.empty() || newer(version, widget.newest)) {
      widget.newest = version;
      widget.name = text_of(hit, "name");
    }
  }
  if (widgets.empty()) return "no installed widget matches\n";
  std::vector<std::vector<std::string>> rows{{"ID", "NAME", "VERSIONS"}};
  for (auto& [id, widget] : widgets) {
    rows.push_back({id, widget.name, newest_first(widget.versions)});
  }
  return table(rows);
}

std::string problem_line(const Json& problem) {
  std::string out = text_of(problem, "id") + " " + text_of(problem, "version") + ": " +
                    text_of(problem, "problem");
  // The entry and the error are optional, so a bare problem ends after its description.
  if (problem.contains("entry")) out += " (" + text_of(problem, "entry") + ")";
  if (problem.contains("error")) out += ": " + text_of(problem, "error");
  return out + "\n";
}

std::string verified(const Json& report) {
  std::string out;
  size_t count = 0;
  if (const auto it = report.find("problems"); it != report.end() && it->is_array()) {
    for (const Json& problem : *it) {
      out += problem_line(problem);
      ++count;
    }
  }
  const std::string checked = text_of(report, "checked", "0");
  // Success is judged by the problems listed, not by "checked", which is only quoted. A document
  // without a "problems" array therefore reads as having none.
  if (count == 0) return out + checked + " versions checked, all as recorded\n";
  out += checked + " versions checked, " + std::to_string(count) +
         " not as recorded\n";
  out +=
      "Installing the same archive or directory again repairs a changed or "
      "missing copy.\n";
  return out;
}

std::string yes_no(const Json& report, const char* key, const char* yes, const char* no) {
  // A missing member counts as false and takes the `no` text.
  return report.value(key, Json(false)) == true ? yes : no;
}

std::string doctor_report(const Json& report) {
  return fields({{"Store", text_of(report, "store_root")},
                 {"Plugins directory",
                  yes_no(report, "store_writable", "present", "missing")},
                 {"installations.json",
                  yes_no(report, "state_file", "present", "not yet written")},
                 {"enabled.json",
                  yes_no(report, "enabled_file", "present", "not yet written")},
                 {"orvix", yes_no(report, "orvix_available", "runs",
                                  "cannot be run (orvix --version failed)")}});
}

}  // namespace

std::optional<std::string> view_of(std::string_view command, const Json& document,
                                   bool dry_run) {
  // Search is the one command here whose document is an array, so it is handled before other
  // non-objects are turned away. A search document of another shape ends up without a view.
  if (command == "search" && document.is_array()) return found(document);
  if (!document.is_object()) return std::nullopt;
  if (command == "install") {
    // A dry run is described from the manifest members, a real install from its result.
    return dry_run ? manifest_checked(document, true) : installed(document);
  }
  if (command == "validate") return manifest_checked(document, false);
  if (command == "enable") return activated(document, false, dry_run);
  if (command == "rollback") return activated(document, true, dry_run);
  if (command == "disable") {
    return line("disabled " + text_of(document, "disabled"), dry_run);
  }
  if (command == "remove") return removed(document, dry_run);
  if (command == "info") return described(document);
  if (command == "verify") return verified(document);
  if (command == "doctor") return doctor_report(document);
  return std::nullopt;
}

}  // namespace zelkon::views
