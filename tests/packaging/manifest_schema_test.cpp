// The published manifest schema against the program's own checks. Each
// manifest goes through `zelkon validate` and through a JSON Schema
// validator that knows nothing but the schema; the two must reach the same
// verdict, except where a case names a check that a schema cannot make.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

#include "support/run.h"
#include "support/temp_dir.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

namespace stdfs = std::filesystem;

// The macro expands to a string literal, so the compiler joins it with the rest. This is the
// schema in the source tree, and nothing needs to be installed before these cases run.
const std::string SCHEMA =
    ZELKON_SOURCE_DIR "/share/zelkon/manifest.schema.json";
// Called with the schema's path and then the widget directories. It must print one line for each
// directory, in the order given: "valid", "invalid" or "unreadable".
const std::string JUDGE =
    ZELKON_SOURCE_DIR "/tests/packaging/schema_verdicts.py";
// Each entry directly inside becomes a case of its own, so a new example is covered without a
// change here.
const std::string EXAMPLES = ZELKON_SOURCE_DIR "/examples";
// Debian's own interpreter, beside which python3-jsonschema is installed; a
// python3 earlier on PATH may carry another jsonschema, or none.
const std::string PYTHON = "/usr/bin/python3";

// What the schema validator must say of a case.
enum class Schema {
  AGREES,       // the verdict zelkon reaches
  CANNOT_TELL,  // accepts what zelkon refuses, for the case's reason
  NO_VALUE,     // finds no JSON value in the file to judge
};

using Layout = std::function<void(const std::string& dir)>;

// The order of the fields matters, since the tables fill them by position and leave off the tail.
// A name and a layout alone make a widget that both sides accept; a message as well makes one that
// both refuse; only a case where the schema validator cannot follow zelkon goes on to give the
// last two fields.
struct Case {
  std::string name;
  // Called once, with a directory that exists already and is still empty.
  Layout lay_out;
  // zelkon's message after "Error: ", "{dir}" standing for the widget
  // directory; empty when zelkon accepts the widget.
  std::string message;
  Schema schema = Schema::AGREES;
  // Must not be empty unless the schema agrees; expect_agreement asserts it.
  std::string reason;  // why a schema cannot tell
};

// The manifest is taken by value, so a call changes its own copy, and calls can be nested to
// change several members: with("/version", 1, with("/id", "ab")) carries both faults at once.
Json with(const std::string& pointer, const Json& value,
          Json manifest = sample_manifest()) {
  manifest[Json::json_pointer(pointer)] = value;
  return manifest;
}

Json without(const std::string& pointer) {
  // The pointer is split into the object that holds the member and the member's key:
  // "/runtime/type" gives "/runtime" and "type", while "/name" gives the whole document and
  // "name". Erasing a key that is not there changes nothing, so the sample must hold the member
  // for the case to mean anything.
  const Json::json_pointer member(pointer);
  Json manifest = sample_manifest();
  manifest[member.parent_pointer()].erase(member.back());
  return manifest;
}

Layout widget(const Json& manifest, const Layout& extra = {}) {
  // Captured by value: the layout runs later, from expect_agreement, when the temporaries bound to
  // these references are gone. A capture by reference would dangle.
  return [=](const std::string& dir) {
    write_widget(dir, manifest);
    // Runs last, so that it can add to the widget already written. An empty std::function is false
    // here, and calling one would throw.
    if (extra) extra(dir);
  };
}

// For manifests that a Json value cannot hold or would write differently: a repeated key, bytes
// that are not UTF-8, a number spelled 1e0, or text that is no JSON at all.
Layout widget_text(const std::string& text) {
  return [=](const std::string& dir) {
    write_file(dir + "/main.qml", "Item {}\n");
    write_file(dir + "/manifest.json", text);
  };
}

// The target directory exists already, so the contents of the example land directly in it and not
// in a subdirectory. Both programs then read the copy.
Layout example(const stdfs::path& source) {
  return [=](const std::string& dir) {
    stdfs::copy(source, dir, stdfs::copy_options::recursive);
  };
}

// The sample's text with one more member written before, or after, all of
// its own.
std::string sample_text_after(const std::string& first) {
  // The sample's own opening brace is dropped and a new one written before the member: {"a":1}
  // with "b":2 becomes {"b":2,"a":1}. When the key is also one of the sample's, the sample's value
  // comes later and counts.
  return "{" + first + "," + sample_manifest().dump().substr(1);
}
std::string sample_text_before(const std::string& last) {
  std::string text = sample_manifest().dump();
  // The last character of the dump is the closing brace, so the member goes in just before it:
  // {"a":1} with "b":2 becomes {"a":1,"b":2}. For a repeated key this is the value that counts.
  return text.insert(text.size() - 1, "," + last);
}

const std::string ON_DISK =
    "whether the entry names a regular file, and not a symbolic link, is a "
    "fact of the widget directory, which a schema of the text cannot see";
const std::string BY_VALUE =
    "JSON Schema compares numbers by value, and 1.0 is the integer 1 to it; "
    "zelkon refuses a number written with a fraction or an exponent";
const std::string BEFORE_VALUE =
    "a schema judges a JSON value; this file gives none";

std::vector<Case> example_cases() {
  std::vector<stdfs::path> sources;
  for (const auto& entry : stdfs::directory_iterator(EXAMPLES)) {
    sources.push_back(entry.path());
  }
  // A directory is iterated in no particular order; sorting keeps the order of the cases, and so
  // their numbered directories, the same from run to run.
  std::sort(sources.begin(), sources.end());
  std::vector<Case> cases;
  for (const auto& source : sources) {
    // With no message given, every example has to be accepted by both sides.
    cases.push_back({"example " + source.filename().string(), example(source)});
  }
  return cases;
}

// Accepted oddities first, then the failing cases in the order zelkon checks
// them, at least one for each check.
std::vector<Case> table_cases() {
  // Members that no check names, two at the top and one inside "runtime". As both sides must
  // accept them, the schema cannot forbid additional properties at either level.
  Json extras = sample_manifest();
  extras["$schema"] = "file:///usr/share/zelkon/manifest.schema.json";
  extras["x-homepage"] = "https://example.org";
  extras["runtime"]["args"] = Json::array({"--small"});
  // Where a value holds a NUL, the string is built with its length, because a plain literal would
  // end at the NUL: "1.2.3" and the NUL make 6 characters, "main.qml", the NUL and "x" make 10. A
  // case with two faults pins the order of the checks: a numeric version beside the id "ab" must
  // be reported for the version, so the types of both are checked before the form of the id.
  return {
      {"unknown members anywhere", widget(extras)},
      {"name null", widget(with("/name", nullptr))},
      {"description an object", widget(with("/description", Json::object()))},
      {"id with empty parts", widget(with("/id", ".a..b."))},
      {"id of digits, hyphen and low line", widget(with("/id", "0-9.a_b"))},
      {"version with leading zeros", widget(with("/version", "01.02.03"))},
      {"version with free tails", widget(with("/version", "1.2x.3-beta+7"))},
      {"entry in a directory named ..x",
       widget(with("/runtime/entry", "..x/main.qml"),
              [](const std::string& dir) {
                // The directory's name merely begins with two dots, so a rule against ".." has to
                // compare whole parts of the path. The file must be there, or zelkon would refuse
                // the entry for being missing.
                write_file(dir + "/..x/main.qml", "Item {}\n");
              })},
      {"entry through ./", widget(with("/runtime/entry", "./main.qml"))},
      {"a repeated key: the later counts",
       widget_text(sample_text_after(R"("kind":"theme")"))},

      {"no manifest.json", [](const std::string&) {},
       "missing manifest.json in {dir}", Schema::NO_VALUE, BEFORE_VALUE},
      {"manifest.json not UTF-8", widget_text("{\"id\": \"\xff\"}"),
       "missing manifest.json in {dir}", Schema::NO_VALUE, BEFORE_VALUE},
      {"not JSON", widget_text("{\"id\": \"a.b\",,}"),
       "{dir}/manifest.json is not valid JSON",
       Schema::NO_VALUE, BEFORE_VALUE},
      {"nested 200 levels deep",
       widget_text(sample_text_after(R"("x":)" + std::string(200, '[') +
                                     std::string(200, ']'))),
       "{dir}/manifest.json is not valid JSON", Schema::CANNOT_TELL,
       "the reader's limit of 128 levels comes before there is a value, "
       "and a schema cannot bound the depth of members it does not name"},
      {"an array", widget_text("[]"), "manifest must be a JSON object"},
      {"no name", widget(without("/name")), "missing required field: name"},
      {"schemaVersion 2", widget(with("/schemaVersion", 2)),
       "unsupported manifest schema or kind"},
      {"schemaVersion \"1\"", widget(with("/schemaVersion", "1")),
       "unsupported manifest schema or kind"},
      {"schemaVersion true", widget(with("/schemaVersion", true)),
       "unsupported manifest schema or kind"},
      {"schemaVersion 1.0", widget(with("/schemaVersion", 1.0)),
       "unsupported manifest schema or kind", Schema::CANNOT_TELL, BY_VALUE},
      {"schemaVersion 1e0",
       widget_text(sample_text_before(R"("schemaVersion":1e0)")),
       "unsupported manifest schema or kind", Schema::CANNOT_TELL, BY_VALUE},
      {"kind in capitals", widget(with("/kind", "Desktop-Widget")),
       "unsupported manifest schema or kind"},
      {"a repeated key: the earlier is lost",
       widget_text(sample_text_before(R"("kind":"theme")")),
       "unsupported manifest schema or kind"},
      {"id a number", widget(with("/id", 7)), "id must be a string"},
      {"version a number with a bad id",
       widget(with("/version", 1, with("/id", "ab"))),
       "version must be a string"},
      {"id without a full stop", widget(with("/id", "ab")),
       "id must be a reverse-domain identifier"},
      {"id in capitals", widget(with("/id", "Org.b")),
       "id must be a reverse-domain identifier"},
      {"id with a space", widget(with("/id", "a b.c")),
       "id must be a reverse-domain identifier"},
      {"id with a non-ASCII letter", widget(with("/id", "caf\xc3\xa9.b")),
       "id must be a reverse-domain identifier"},
      {"id .", widget(with("/id", ".")),
       "id must be a reverse-domain identifier"},
      {"id ..", widget(with("/id", "..")),
       "id must be a reverse-domain identifier"},
      {"id ending in a line feed", widget(with("/id", "a.b\n")),
       "id must be a reverse-domain identifier"},
      {"version of two parts", widget(with("/version", "1.2")),
       "version must be semantic version x.y.z"},
      {"version with a dotted tail", widget(with("/version", "1.2.3-rc.1")),
       "version must be semantic version x.y.z"},
      {"version with an empty part", widget(with("/version", "1..3")),
       "version must be semantic version x.y.z"},
      {"version part not a digit", widget(with("/version", "1.x.3")),
       "version must be semantic version x.y.z"},
      {"version with a slash", widget(with("/version", "1.2.3/x")),
       "version must be semantic version x.y.z"},
      {"version with a NUL",
       widget(with("/version", std::string("1.2.3\0", 6))),
       "version must be semantic version x.y.z"},
      {"version ending in a line feed", widget(with("/version", "1.2.3\n")),
       "version must be semantic version x.y.z"},
      {"version with a tab", widget(with("/version", "1.2\t.3")),
       "version must be semantic version x.y.z"},
      {"version with DEL", widget(with("/version", "1.2.3\x7F")),
       "version must be semantic version x.y.z"},
      {"version with an 8-bit CSI", widget(with("/version", "1.2.3\xC2\x9B")),
       "version must be semantic version x.y.z"},
      {"runtime a string", widget(with("/runtime", "main.qml")),
       "runtime must be an object"},
      {"runtime without type", widget(without("/runtime/type")),
       "runtime.type is required"},
      {"runtime type a number", widget(with("/runtime/type", 1)),
       "runtime.type is required"},
      {"runtime type in capitals", widget(with("/runtime/type", "Hosted")),
       "invalid runtime"},
      {"runtime without entry", widget(without("/runtime/entry")),
       "invalid runtime"},
      {"entry empty", widget(with("/runtime/entry", "")), "invalid runtime"},
      {"compatibility empty", widget(with("/compatibility", Json::object())),
       "compatibility.compositors must be an array"},
      {"architectures null",
       widget(with("/compatibility/architectures", nullptr)),
       "compatibility.architectures must be an array"},
      {"network 0", widget(with("/permissions/network", 0)),
       "permissions.network must be boolean"},
      {"processExecution a string",
       widget(with("/permissions/processExecution", "false")),
       "permissions.processExecution must be boolean"},
      {"entry absolute", widget(with("/runtime/entry", "/etc/hostname")),
       "runtime.entry must be a regular file"},
      {"entry through ..", widget(with("/runtime/entry", "ui/../main.qml")),
       "runtime.entry must be a regular file"},
      {"entry with a NUL",
       widget(with("/runtime/entry", std::string("main.qml\0x", 10))),
       "runtime.entry must be a regular file"},
      {"entry missing", widget(with("/runtime/entry", "gone.qml")),
       "runtime.entry must be a regular file", Schema::CANNOT_TELL, ON_DISK},
      {"entry a directory",
       widget(with("/runtime/entry", "ui"),
              [](const std::string& dir) { stdfs::create_directory(dir + "/ui"); }),
       "runtime.entry must be a regular file", Schema::CANNOT_TELL, ON_DISK},
      {"entry a symbolic link to a file",
       widget(with("/runtime/entry", "link.qml"),
              [](const std::string& dir) {
                // A relative target is resolved from the directory of the link, so this one points
                // to the main.qml beside it.
                stdfs::create_symlink("main.qml", dir + "/link.qml");
              }),
       "runtime.entry must be a regular file", Schema::CANNOT_TELL, ON_DISK},
  };
}

// Every member of the sample, taken away or given a value of each JSON type
// in turn: nothing to expect but that the two agree.
std::vector<Case> sweep_cases() {
  // Objects are listed as well as their members, so that "runtime" is also replaced as a whole. 17
  // members, each removed once and given 7 values, make 136 cases.
  const std::vector<std::string> members = {
      "/schemaVersion", "/id", "/name", "/version", "/description", "/author",
      "/license", "/kind", "/runtime", "/runtime/type", "/runtime/entry",
      "/compatibility", "/compatibility/compositors",
      "/compatibility/architectures", "/permissions", "/permissions/network",
      "/permissions/processExecution"};
  // Some values are right for some members: 1 for the schema version, true for a permission,
  // "main.qml" for the entry. The fraction is 1.5 and not 1.0, which the schema would take for the
  // integer 1 while zelkon refuses it.
  const std::vector<Json> values = {nullptr,  true,          1,
                                    1.5,      "main.qml",    Json::array(),
                                    Json::object()};
  std::vector<Case> cases;
  for (const std::string& member : members) {
    cases.push_back({"without " + member, widget(without(member))});
    for (const Json& value : values) {
      cases.push_back({member + " = " + value.dump(), widget(with(member, value))});
    }
  }
  return cases;
}

// The schema validator's verdict on each directory, from one interpreter.
std::vector<std::string> schema_verdicts(const std::vector<std::string>& dirs) {
  std::vector<std::string> argv = {PYTHON, JUDGE, SCHEMA};
  argv.insert(argv.end(), dirs.begin(), dirs.end());
  const RunResult r = run_program(argv);
  // These checks only record a failure, as an ASSERT cannot be used in a function that returns a
  // value. The caller compares the number of verdicts before it uses them.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> verdicts;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) verdicts.push_back(line);
  return verdicts;
}

std::string first_line(const std::string& text) {
  // Without a line feed, find gives npos and the whole text is returned; an empty text stays
  // empty. Lines below the first, such as the JSON reader's own message, are not compared.
  return text.substr(0, text.find('\n'));
}

std::string with_dir(std::string message, const std::string& dir) {
  if (const size_t at = message.find("{dir}"); at != std::string::npos) {
    // 5 is the length of "{dir}". Only the first one is replaced, and a message without it comes
    // back unchanged.
    message.replace(at, 5, dir);
  }
  return message;
}

// `check_messages` off: only the verdicts count.
void expect_agreement(const std::vector<Case>& cases, bool check_messages) {
  ASSERT_FALSE(cases.empty());
  // All widgets are laid out first, then judged by one run of the schema validator, and only then
  // given to zelkon one at a time. Both programs read the same directories, and the index i ties
  // together a case, its directory and its verdict.
  TempDir root;
  std::vector<std::string> dirs;
  for (size_t i = 0; i < cases.size(); ++i) {
    // Named by number, because the names of cases hold spaces and slashes, as in "/id = null".
    dirs.push_back(root / ("case-" + std::to_string(i)));
    // Made here and not by the layout, since the case without a manifest writes nothing and still
    // needs a directory to validate.
    stdfs::create_directory(dirs.back());
    cases[i].lay_out(dirs.back());
  }
  const std::vector<std::string> verdicts = schema_verdicts(dirs);
  // Stops here if a verdict is missing, before verdicts[i] could read past the end.
  ASSERT_EQ(verdicts.size(), cases.size());

  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const RunResult r = run_zelkon({"validate", dirs[i]});
    // 0 accepts and 1 refuses; any other status, as after a crash, is no verdict. A failed ASSERT
    // leaves the function, so the cases after it are not run.
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.err;
    const bool accepted = r.status == 0;
    if (check_messages) {
      // An accepted case expects an empty first line on standard error. This catches a widget that
      // zelkon wrongly refuses with a message even when the schema refuses it too and the verdicts
      // agree.
      EXPECT_EQ(first_line(r.err),
                c.message.empty() ? "" : "Error: " + with_dir(c.message, dirs[i]));
    }
    switch (c.schema) {
      case Schema::AGREES:
        // "unreadable" matches neither word, so it fails here as well.
        EXPECT_EQ(verdicts[i], accepted ? "valid" : "invalid");
        break;
      case Schema::CANNOT_TELL:
        ASSERT_FALSE(c.reason.empty());
        EXPECT_FALSE(accepted);
        // Fails once the schema learns to refuse the manifest; the case then belongs under AGREES.
        EXPECT_EQ(verdicts[i], "valid") << "the schema now tells: " << c.reason;
        break;
      case Schema::NO_VALUE:
        ASSERT_FALSE(c.reason.empty());
        EXPECT_FALSE(accepted);
        EXPECT_EQ(verdicts[i], "unreadable");
        break;
    }
  }
}

TEST(ManifestSchema, AgreesWithValidateOnTheExamplesAndEveryCheck) {
  std::vector<Case> cases = example_cases();
  // Guards against a directory that has lost its examples, which would otherwise leave the table
  // to pass alone.
  EXPECT_GE(cases.size(), 4u);
  // The vector returned by table_cases lives until the loop ends, so its elements can be moved
  // from.
  for (Case& c : table_cases()) cases.push_back(std::move(c));
  expect_agreement(cases, true);
}

TEST(ManifestSchema, AgreesWithValidateOnEveryMemberOfEveryType) {
  // Sweep cases carry no message, so comparing messages would fail each one that zelkon refuses.
  expect_agreement(sweep_cases(), false);
}

// An editor shows these on hover and in completion lists.
void expect_titled(const Json& schema, const std::string& where) {
  // Traces pile up through the recursion, so a failure names the path down to the member, such as
  // "/runtime/type".
  SCOPED_TRACE(where);
  // contains comes first because the schema is const, and looking up a missing key with [] in a
  // const object is undefined.
  EXPECT_TRUE(schema.contains("title") && schema["title"].is_string());
  EXPECT_TRUE(schema.contains("description") &&
              schema["description"].is_string());
  // A schema without "properties" ends the recursion. Only "properties" is followed, so the
  // schemas of array items are not looked at.
  if (!schema.contains("properties")) return;
  for (const auto& [key, member] : schema["properties"].items()) {
    expect_titled(member, where + "/" + key);
  }
}

TEST(ManifestSchema, IsDraft2020WithATitleAndDescriptionForEveryMember) {
  const Json schema = Json::parse(read_file(SCHEMA));
  EXPECT_EQ(schema["$schema"], "https://json-schema.org/draft/2020-12/schema");
  expect_titled(schema, "");
  // The members inside "runtime", "compatibility" and "permissions" too.
  const Json sample = sample_manifest();
  // expect_titled sees only what the schema lists, so a member dropped from the schema would go
  // unnoticed there. Walking the sample's members finds it.
  for (const auto& [key, member] : sample.items()) {
    // An ASSERT, because the lines below look the key up with [].
    ASSERT_TRUE(schema["properties"].contains(key)) << key;
    if (!member.is_object()) continue;
    for (const auto& [inner, ignored] : member.items()) {
      EXPECT_TRUE(schema["properties"][key]["properties"].contains(inner))
          << key << "/" << inner;
    }
  }
}

}  // namespace
}  // namespace zelkon::testing
