/*
 * Writes widget directories with altered manifests and checks which rule load_manifest applies, in
 * which order, and what its errors say. Most tests go through one path: take the sample manifest,
 * change it, write it into the widget directory, load it, and reduce the result to "accepted" or
 * the top message. Tests about text that a Json value cannot express, or about the directory
 * itself, write the files by hand instead. The cause beneath a message is checked separately,
 * since the reduced outcome leaves it out. Expected strings are exact in most places, so a change
 * of wording in the loader has to be made here too.
 */
#include "manifest/manifest.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "common/text.h"
#include "support/temp_dir.h"
#include "support/widget.h"

namespace zelkon {
namespace {

using testing::TempDir;
using testing::sample_manifest;
using testing::write_file;
using testing::write_widget;

// "accepted", or the message of the rule that refused the manifest.
std::string outcome(const Result<Json>& result) {
  return result ? "accepted" : result.error().message;
}

// Gives each test its own temporary directory with a widget in it. Files and links that a test
// adds to the widget stay there for all of its cases, while the manifest is written anew for each
// load.
class ManifestTest : public ::testing::Test {
 protected:
  // The widget directory has to exist before a test adds links to it, because symlink does not
  // create parent directories.
  void SetUp() override { write_widget(widget); }

  Result<Json> load(const Json& manifest) {
    write_widget(widget, manifest);
    return load_manifest(widget);
  }

  // The sample manifest after `change`.
  std::string outcome_of(const std::function<void(Json&)>& change) {
    // A fresh sample for each call, so a change made by one case never reaches the next and the
    // rule under test is met by an otherwise valid manifest.
    Json manifest = sample_manifest();
    change(manifest);
    return outcome(load(manifest));
  }

  struct TextCase {
    std::string value;
    bool accepted;
  };
  // Sets the string `member` to each value in turn; a refused value must
  // give `refusal`.
  void expect_text_rule(const char* member, const char* refusal,
                        std::initializer_list<TextCase> cases) {
    for (const TextCase& c : cases) {
      EXPECT_EQ(outcome_of([&](Json& m) { m[member] = c.value; }),
                c.accepted ? "accepted" : refusal)
          << member << " " << Json(c.value).dump();
    }
  }

  TempDir temp;
  // Declared after temp because members are initialized in that order and this path is built from
  // it.
  const std::string widget = temp / "widget";
};

TEST_F(ManifestTest, IdRule) {
  // The accepted values show how loose the rule is: lower-case letters, digits, ".", "-" and "_",
  // with at least one ".", which may come first, last or twice in a row. "." and ".." have only
  // allowed characters but are refused, being the names of the current and parent directory, while
  // "..." passes. The value with a NUL is given its length, 4, since a plain literal would end
  // after "a" and be refused merely for having no ".".
  expect_text_rule("id", "id must be a reverse-domain identifier",
                   {
                       {"a.b", true},       {"a-b.c_d", true},
                       {"0.9", true},       {".a", true},
                       {"a.", true},        {"a..b", true},
                       {"...", true},       {"ab", false},
                       {"A.b", false},      {"a b.c", false},
                       {"\xC3\xA9.b", false},  // é
                       {".", false},        {"..", false},
                       {"", false},         {"a/b.c", false},
                       {std::string("a\0.b", 4), false},
                   });
}

TEST_F(ManifestTest, VersionRule) {
  // A version is split at "." into exactly three parts, each starting with a digit; what follows
  // the digit is nearly free. So "1.2x.3" and "1.2.3-beta" pass, while "1.2.3-beta.1" fails
  // because its last "." makes a fourth part. "/" and control characters are refused anywhere. The
  // literal "\xC2\x9B" "2J" is written in two pieces because a hex escape takes in every hex digit
  // that follows, and the "2" would become part of it.
  expect_text_rule("version", "version must be semantic version x.y.z",
                   {
                       {"1.0.0", true},         {"01.2.3", true},
                       {"01.02.03", true},      {"1.2.3-beta", true},
                       {"1.2x.3", true},        {"1.2.3-rc", true},
                       {"1.2", false},          {"1.2.3.4", false},
                       {"1..3", false},         {"1.x.3", false},
                       {"1.2.3-beta.1", false}, {"v1.2.3", false},
                       {"1.2.", false},         {".1.2", false},
                       {"", false},             {"1.2.3/x", false},
                       {"1/2.3.4", false},
                       {std::string("1.2.3\0x", 7), false},
                       // Controls would name a directory no listing shows
                       // plainly: every C0 character and DEL.
                       {"1.2.3\n", false},     {"1.2\t.3", false},
                       {"1.2.3\x1F", false},   {"1.2.3\x7F", false},
                       {"1\x02.2.3", false},    {"1.2.3 ~", true},
                       {"1.2.3-\xC3\xA9", true},
                       // And the C1 controls, which 8-bit terminals act on:
                       // U+0080, the CSI U+009B, U+009F; U+00A0 is no control.
                       {"1.2.3\xC2\x80", false}, {"1.2.3\xC2\x9B" "2J", false},
                       {"1\xC2\x9F.2.3", false}, {"1.2.3\xC2\xA0", true},
                   });
}

TEST_F(ManifestTest, EachRequiredMemberIsNamedWhenMissing) {
  for (const char* key :
       {"schemaVersion", "id", "name", "version", "description", "author",
        "license", "kind", "runtime", "compatibility", "permissions"}) {
    // The key alone is removed from a valid manifest, so the message can only come from the
    // presence check.
    EXPECT_EQ(outcome_of([&](Json& m) { m.erase(key); }),
              std::string("missing required field: ") + key);
  }
}

// Many cases break two rules at once and expect the message of the earlier one. Together they fix
// this order: presence of all required members, schemaVersion and kind, the types of id and
// version, the id rule, the version rule, runtime, compatibility, permissions, and last the lookup
// of the entry file. Moving a check in the loader changes which message a user sees first, and
// fails here.
TEST_F(ManifestTest, RulesAndTheirOrder) {
  const struct {
    const char* label;
    std::function<void(Json&)> change;
    const char* expected;
  } cases[] = {
      {"the earlier missing key is named",
       [](Json& m) { m.erase("permissions"); m.erase("name"); },
       "missing required field: name"},
      {"null is present",
       [](Json& m) {
         // A null value satisfies the presence check, and these four members have no type check
         // after it. For schemaVersion or runtime a null is refused, as cases below show.
         for (auto key : {"name", "description", "author", "license"}) {
           m[key] = nullptr;
         }
       },
       "accepted"},
      {"presence before types",
       [](Json& m) { m["schemaVersion"] = 2; m.erase("license"); },
       "missing required field: license"},
      {"schema 2", [](Json& m) { m["schemaVersion"] = 2; },
       "unsupported manifest schema or kind"},
      {"schema 1.0", [](Json& m) { m["schemaVersion"] = 1.0; },
       "unsupported manifest schema or kind"},
      {"schema \"1\"", [](Json& m) { m["schemaVersion"] = "1"; },
       "unsupported manifest schema or kind"},
      {"schema null", [](Json& m) { m["schemaVersion"] = nullptr; },
       "unsupported manifest schema or kind"},
      {"kind case", [](Json& m) { m["kind"] = "Desktop-Widget"; },
       "unsupported manifest schema or kind"},
      {"kind not a string", [](Json& m) { m["kind"] = Json::array(); },
       "unsupported manifest schema or kind"},
      {"schema before id", [](Json& m) { m["kind"] = "x"; m["id"] = 5; },
       "unsupported manifest schema or kind"},
      {"id not a string", [](Json& m) { m["id"] = 5; m["version"] = 5; },
       "id must be a string"},
      {"version type before id rule",
       [](Json& m) { m["id"] = "AB"; m["version"] = 1; },
       "version must be a string"},
      {"id rule before version rule",
       [](Json& m) { m["id"] = "AB"; m["version"] = "1"; },
       "id must be a reverse-domain identifier"},
      {"runtime not an object", [](Json& m) { m["runtime"] = "main.qml"; },
       "runtime must be an object"},
      {"runtime null", [](Json& m) { m["runtime"] = nullptr; },
       "runtime must be an object"},
      {"runtime without type", [](Json& m) { m["runtime"].erase("type"); },
       "runtime.type is required"},
      {"runtime type a number", [](Json& m) { m["runtime"]["type"] = 1; },
       "runtime.type is required"},
      {"runtime type case", [](Json& m) { m["runtime"]["type"] = "Hosted"; },
       "invalid runtime"},
      {"runtime type unknown", [](Json& m) { m["runtime"]["type"] = "qml"; },
       "invalid runtime"},
      {"standalone", [](Json& m) { m["runtime"]["type"] = "standalone"; },
       "accepted"},
      {"entry absent", [](Json& m) { m["runtime"].erase("entry"); },
       "invalid runtime"},
      {"entry not a string", [](Json& m) { m["runtime"]["entry"] = true; },
       "invalid runtime"},
      {"entry empty", [](Json& m) { m["runtime"]["entry"] = ""; },
       "invalid runtime"},
      {"runtime before compatibility",
       [](Json& m) { m["runtime"]["type"] = "x"; m["compatibility"] = 1; },
       "invalid runtime"},
      {"compatibility {}",
       [](Json& m) { m["compatibility"] = Json::object(); },
       "compatibility.compositors must be an array"},
      {"compatibility not an object", [](Json& m) { m["compatibility"] = 1; },
       "compatibility.compositors must be an array"},
      {"architectures null",
       [](Json& m) { m["compatibility"]["architectures"] = nullptr; },
       "compatibility.architectures must be an array"},
      {"array elements are not examined",
       [](Json& m) { m["compatibility"]["compositors"] = {1, nullptr, "x"}; },
       "accepted"},
      {"compatibility before permissions",
       [](Json& m) {
         // Two faults at once: the missing array is reported, and the null permissions are not
         // reached.
         m["compatibility"].erase("architectures");
         m["permissions"] = nullptr;
       },
       "compatibility.architectures must be an array"},
      {"network 0", [](Json& m) { m["permissions"]["network"] = 0; },
       "permissions.network must be boolean"},
      {"permissions not an object", [](Json& m) { m["permissions"] = true; },
       "permissions.network must be boolean"},
      {"processExecution absent",
       [](Json& m) { m["permissions"].erase("processExecution"); },
       "permissions.processExecution must be boolean"},
      {"true is a boolean",
       [](Json& m) {
         m["permissions"] = {{"network", true}, {"processExecution", true}};
       },
       "accepted"},
      {"permissions before entry",
       [](Json& m) {
         // The entry is a well-formed string that names no file. That is noticed only in the final
         // lookup, so the network fault is reported first; an empty or absent entry would already
         // fail in the runtime step as "invalid runtime".
         m["permissions"]["network"] = "no";
         m["runtime"]["entry"] = "missing.qml";
       },
       "permissions.network must be boolean"},
      {"entry last", [](Json& m) { m["runtime"]["entry"] = "missing.qml"; },
       "runtime.entry must be a regular file"},
  };
  for (const auto& c : cases) {
    // The label tells the cases apart in a failure, as many of them share one expected message.
    EXPECT_EQ(outcome_of(c.change), c.expected) << c.label;
  }
}

// Beneath the rule's message, a line that names the member by its dotted
// path, shows the value found and says what is allowed.
TEST_F(ManifestTest, CauseLinesNameTheMemberTheValueAndWhatIsAllowed) {
  // Creates src as a directory for the case that names it as the entry; link.qml below points at
  // the main.qml beside it, not at this file.
  write_file(widget + "/src/main.qml", "Item {}\n");
  ASSERT_EQ(::symlink("main.qml", (widget + "/link.qml").c_str()), 0);
  // A hint is given when a present member resembles the missing one, as "licence" does "license"
  // and "desc" does "description". "$schema" is no match for "author", so that cause ends without
  // a question.
  const struct {
    std::function<void(Json&)> change;
    const char* message;
    // A string, not a pointer, because one case builds its text. Its id is "a.", an escape
    // character, "[m" and 70 times "b", 75 characters in all. The cause keeps the first 60, that
    // is 5 and 55 times "b", and then an ellipsis. The escape counts as one character although it
    // is shown as the four of \x1b, so the cut is measured on the value before escaping.
    std::string cause;
  } cases[] = {
      {[](Json& m) { m.erase("license"); m["licence"] = "MIT"; },
       "missing required field: license",
       "license is missing; the manifest has \"licence\": did you mean \"license\"?"},
      {[](Json& m) { m.erase("description"); m["desc"] = "x"; },
       "missing required field: description",
       "description is missing; the manifest has \"desc\": did you mean \"description\"?"},
      {[](Json& m) { m.erase("author"); m["$schema"] = "x"; },
       "missing required field: author", "author is missing"},
      {[](Json& m) { m["schemaVersion"] = 1.0; }, "unsupported manifest schema or kind",
       "schemaVersion is 1.0; allowed: the integer 1"},
      {[](Json& m) { m["kind"] = "widget"; }, "unsupported manifest schema or kind",
       "kind is \"widget\"; allowed: \"desktop-widget\""},
      {[](Json& m) { m["id"] = Json::array(); }, "id must be a string",
       "id is an array; allowed: a string"},
      {[](Json& m) { m["version"] = 1; }, "version must be a string",
       "version is 1; allowed: a string"},
      {[](Json& m) { m["id"] = "com.JaneDoe.WorldClock"; },
       "id must be a reverse-domain identifier",
       "id \"com.JaneDoe.WorldClock\" has upper-case letters: ids are lower case"},
      {[](Json& m) { m["id"] = "org.caf\xC3\xA9.clock"; },
       "id must be a reverse-domain identifier",
       "id \"org.caf\xC3\xA9.clock\" has \"\xC3\xA9\": ids have only a-z, 0-9, \".\", \"-\" "
       "and \"_\""},
      {[](Json& m) { m["id"] = "clock"; }, "id must be a reverse-domain identifier",
       "id \"clock\" has no \".\": ids are reverse-domain names such as "
       "\"org.example.clock\""},
      {[](Json& m) { m["id"] = ".."; }, "id must be a reverse-domain identifier",
       "id \"..\" is not a name: ids are reverse-domain names such as "
       "\"org.example.clock\""},
      // Escaped and cut short: the value comes from outside.
      {[](Json& m) { m["id"] = "a.\x1B[m" + std::string(70, 'b'); },
       "id must be a reverse-domain identifier",
       "id \"a.\\x1b[m" + std::string(55, 'b') + "\xE2\x80\xA6\" has \"\\x1b\": ids have "
       "only a-z, 0-9, \".\", \"-\" and \"_\""},
      {[](Json& m) { m["version"] = "2.0.0-beta.1"; },
       "version must be semantic version x.y.z",
       "version \"2.0.0-beta.1\" has a pre-release part: only MAJOR.MINOR.PATCH"},
      {[](Json& m) { m["version"] = "1.2"; }, "version must be semantic version x.y.z",
       "version \"1.2\" has 2 parts: only MAJOR.MINOR.PATCH, such as \"1.0.0\""},
      {[](Json& m) { m["version"] = "v1.2.3"; }, "version must be semantic version x.y.z",
       "version \"v1.2.3\" starts with \"v\": write the numbers alone, such as \"1.2.3\""},
      {[](Json& m) { m["version"] = "1.x.3"; }, "version must be semantic version x.y.z",
       "version \"1.x.3\" has a part that starts with \"x\", not a digit: only "
       "MAJOR.MINOR.PATCH, such as \"1.0.0\""},
      {[](Json& m) { m["version"] = "1..3"; }, "version must be semantic version x.y.z",
       "version \"1..3\" has an empty part: only MAJOR.MINOR.PATCH, such as \"1.0.0\""},
      {[](Json& m) { m["version"] = "1.2.3\n"; }, "version must be semantic version x.y.z",
       "version \"1.2.3\\x0a\" has a control character: a version names a directory"},
      {[](Json& m) { m["runtime"] = "main.qml"; }, "runtime must be an object",
       "runtime is \"main.qml\"; allowed: an object with \"type\" and \"entry\""},
      {[](Json& m) { m["runtime"]["type"] = "qml"; }, "invalid runtime",
       "runtime.type is \"qml\"; allowed: \"hosted\", \"standalone\""},
      {[](Json& m) { m["runtime"]["type"] = 3; }, "runtime.type is required",
       "runtime.type is 3; allowed: \"hosted\", \"standalone\""},
      {[](Json& m) { m["runtime"].erase("entry"); m["runtime"]["entryPoint"] = "main.qml"; },
       "invalid runtime",
       "runtime.entry is missing; runtime has \"entryPoint\": did you mean \"entry\"?"},
      {[](Json& m) { m["runtime"]["entry"] = ""; }, "invalid runtime",
       "runtime.entry is \"\"; allowed: the path of a file in the widget, such as "
       "\"main.qml\""},
      {[](Json& m) { m["compatibility"]["compositors"] = "orvix"; },
       "compatibility.compositors must be an array",
       "compatibility.compositors is \"orvix\"; allowed: an array, such as [\"orvix\"]"},
      {[](Json& m) { m["compatibility"] = nullptr; },
       "compatibility.compositors must be an array",
       "compatibility is null; allowed: an object with \"compositors\" and "
       "\"architectures\""},
      {[](Json& m) { m["permissions"]["network"] = "no"; }, "permissions.network must be boolean",
       "permissions.network is \"no\"; allowed: true, false"},
      {[](Json& m) {
         // The similar name is looked for inside permissions, the object that lacks the member,
         // and not at the top level.
         m["permissions"].erase("processExecution");
         m["permissions"]["process_execution"] = false;
       },
       "permissions.processExecution must be boolean",
       "permissions.processExecution is missing; permissions has \"process_execution\": did "
       "you mean \"processExecution\"?"},
      {[](Json& m) { m["runtime"]["entry"] = "ui/main.qml"; },
       "runtime.entry must be a regular file",
       "runtime.entry \"ui/main.qml\": no such file in the widget"},
      {[](Json& m) { m["runtime"]["entry"] = "link.qml"; }, "runtime.entry must be a regular file",
       "runtime.entry \"link.qml\" is a symbolic link: name the file itself"},
      {[](Json& m) { m["runtime"]["entry"] = "src"; }, "runtime.entry must be a regular file",
       "runtime.entry \"src\" is a directory: name a file in it"},
      {[](Json& m) { m["runtime"]["entry"] = "../main.qml"; },
       "runtime.entry must be a regular file",
       "runtime.entry \"../main.qml\" goes up through \"..\": name a file inside the widget"},
      {[](Json& m) { m["runtime"]["entry"] = "/etc/passwd"; },
       "runtime.entry must be a regular file",
       "runtime.entry \"/etc/passwd\" is an absolute path: name a file inside the widget"},
  };
  for (const auto& c : cases) {
    Json manifest = sample_manifest();
    c.change(manifest);
    // Only manifest.json is replaced, so src and link.qml from above remain for the cases that
    // name them.
    write_file(widget + "/manifest.json", manifest.dump());
    const auto loaded = load_manifest(widget);
    // Asserted, because the next statement reads the error, which a successful load does not have.
    ASSERT_FALSE(loaded) << c.cause;
    // The whole report is compared, including the blank line, the indent of four spaces and the
    // final newline, so an additional cause or a lost one fails as well.
    EXPECT_EQ(format_report(loaded.error()),
              cat("Error: ", c.message, "\n\nCaused by:\n    ", c.cause, "\n"));
  }
}

TEST_F(ManifestTest, ReturnsTheDocumentWithUnknownMembers) {
  Json manifest = sample_manifest();
  // Unknown members are placed at the top level and inside two checked objects, one of them null.
  // Comparing the whole document at the end shows that the loader neither refuses nor drops them.
  manifest["x-homepage"] = "https://example.org";
  manifest["runtime"]["args"] = {"--small"};
  manifest["permissions"]["camera"] = nullptr;
  auto loaded = load(manifest);
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(*loaded, manifest);
}

TEST_F(ManifestTest, LaterDuplicateKeyWins) {
  // The text is joined by hand because a Json object holds a key once. substr(1) drops the
  // sample's opening brace, so the result starts with "id": 5 and has the sample's own id later.
  // If the first one won, the load would fail with "id must be a string".
  write_file(widget + "/manifest.json",
             R"({"id": 5, )" + sample_manifest().dump().substr(1));
  auto loaded = load_manifest(widget);
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ((*loaded)["id"], "org.example.clock");
}

TEST_F(ManifestTest, EntryRule) {
  write_file(widget + "/bin/run", "#!/bin/sh\n");
  // A real regular file outside the widget, so the cases that reach for it are refused for their
  // path and not because nothing is there.
  write_file(temp / "outside.qml", "Item {}\n");
  ASSERT_EQ(::symlink("main.qml", (widget + "/link.qml").c_str()), 0);
  ASSERT_EQ(::symlink("bin", (widget + "/linked-bin").c_str()), 0);
  // Resolved from the widget directory, this leads to the file written above.
  ASSERT_EQ(::symlink("../outside.qml", (widget + "/escape.qml").c_str()), 0);
  const struct {
    // The length matters for the last case: 13 characters are "main.qml", a NUL and ".txt". Held
    // as a C string it would end at the NUL and name the valid main.qml.
    std::string entry;
    const char* expected;
  } cases[] = {
      {"main.qml", "accepted"},
      {"./main.qml", "accepted"},
      {"bin/run", "accepted"},
      {"bin//run", "accepted"},
      {"linked-bin/run", "accepted"},  // links on the way are followed
      {"link.qml", "runtime.entry must be a regular file"},
      {"escape.qml", "runtime.entry must be a regular file"},
      {"bin", "runtime.entry must be a regular file"},
      {"bin/", "runtime.entry must be a regular file"},
      {"main.qml/", "runtime.entry must be a regular file"},
      {"missing.qml", "runtime.entry must be a regular file"},
      {"../outside.qml", "runtime.entry must be a regular file"},
      {"bin/../main.qml", "runtime.entry must be a regular file"},
      {temp / "outside.qml", "runtime.entry must be a regular file"},
      {widget + "/main.qml", "runtime.entry must be a regular file"},
      {std::string("main.qml\0.txt", 13),
       "runtime.entry must be a regular file"},
  };
  // Refusal depends on how the path is written as well as on what it reaches. "bin/../main.qml"
  // and the absolute path of main.qml both lead to an acceptable file but are refused for ".." and
  // for being absolute. A link is tolerated as a directory on the way, as in linked-bin/run, but
  // not as the last component, and a trailing "/" is refused even after a file's name.
  for (const auto& c : cases) {
    EXPECT_EQ(outcome_of([&](Json& m) { m["runtime"]["entry"] = c.entry; }),
              c.expected)
        << "entry " << Json(c.entry).dump();
  }
}

TEST_F(ManifestTest, UnreadableManifestIsMissingWithTheReasonAsCause) {
  // The byte 0xFF never occurs in UTF-8, so the file can be read but its text is rejected.
  write_file(temp / "not-utf8/manifest.json", "{\"id\": \"\xFF\"}");
  // Writing a file beneath manifest.json makes manifest.json itself a directory, which opens but
  // cannot be read as a file.
  write_file(temp / "as-dir/manifest.json/x", "");
  // Used below as if it were the widget: looking for manifest.json under a regular file gives "Not
  // a directory".
  write_file(temp / "file", "");
  const struct {
    std::string dir;
    const char* cause;
  } cases[] = {
      {temp / "nowhere", "No such file or directory (os error 2)"},
      {temp / "as-dir/", "Is a directory (os error 21)"},
      {temp / "file", "Not a directory (os error 20)"},
      {temp / "not-utf8", "stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    auto loaded = load_manifest(c.dir);
    ASSERT_FALSE(loaded) << c.dir;
    // The directory exactly as given, trailing "/" and all.
    EXPECT_EQ(loaded.error().message, "missing manifest.json in " + c.dir);
    // Asserted before the cause is dereferenced; the check after it requires that the chain ends
    // there.
    ASSERT_TRUE(loaded.error().cause) << c.dir;
    EXPECT_EQ(loaded.error().cause->message, c.cause);
    EXPECT_FALSE(loaded.error().cause->cause);
  }
  // Shown as text: bytes that are not UTF-8 are shown escaped.
  auto loaded = load_manifest(temp / "w\xFF");
  ASSERT_FALSE(loaded);
  // "/" binds tighter than "+", so the path is joined first. The expected text has a backslash,
  // "x" and "ff" where the argument had the single byte 0xFF.
  EXPECT_EQ(loaded.error().message, "missing manifest.json in " + temp / "w\\xff");
}

TEST_F(ManifestTest, TextThatIsNotOneObject) {
  // Positions count from 1: in "{} x" the object ends at column 2 and the stray "x" is at column
  // 4. The bracketed, quoted and null texts are valid JSON but not objects, so they get past the
  // reader and meet the manifest's own message. The NUL case passes its length, 8, to keep the
  // "garbage" behind the NUL.
  const struct {
    std::string text;
    const char* expected;  // the message, or a part of the reader's message
  } cases[] = {
      {"", "line 1, column 1"},
      {"\n  \n", "end of input"},
      {"\xEF\xBB\xBF{}", "byte-order mark"},
      {"{} x", "line 1, column 4"},
      {"[1, 2]", "manifest must be a JSON object"},
      {"\"text\"", "manifest must be a JSON object"},
      {"null", "manifest must be a JSON object"},
      // Everything after a NUL byte once went unread.
      {sample_manifest().dump() + std::string("\0garbage", 8),
       "unexpected character U+0000 (NUL)"},
  };
  for (const auto& c : cases) {
    write_file(widget + "/manifest.json", c.text);
    auto loaded = load_manifest(widget);
    ASSERT_FALSE(loaded) << Json(c.text).dump();
    // A parse error names the file, with the reader's message beneath.
    const Error& error = loaded.error();
    // The detail lies at one of two levels: in the cause when the reader failed, or in the error
    // itself when there is no cause. Whichever it is, nothing may lie beneath it.
    const Error& reported = error.cause ? *error.cause : error;
    EXPECT_NE(reported.message.find(c.expected), std::string::npos)
        << reported.message;
    EXPECT_FALSE(reported.cause);
    if (error.cause) {
      EXPECT_EQ(error.message, widget + "/manifest.json is not valid JSON");
    }
  }
}

// install reads a scratch copy: its messages name the source as given,
// and a file inside an archive by the archive.
TEST_F(ManifestTest, MessagesNameTheSourceNotTheDirectoryRead) {
  // Invalid JSON on purpose, so that a parse error arises in a directory whose name must not show
  // up in the message.
  write_file(temp / "copy/manifest.json", "{,}");
  const struct {
    // The flag is true for an archive, which changes how the file is named: "notes.zip:
    // manifest.json" and not a path with "/". For a directory the "/" already at the end of
    // "notes/" is not doubled.
    WidgetSource source;
    const char* parse_error;
  } cases[] = {
      {{"notes/", false}, "notes/manifest.json is not valid JSON"},
      {{"w\xFF", false}, "w\\xff/manifest.json is not valid JSON"},
      {{"notes.zip", true}, "notes.zip: manifest.json is not valid JSON"},
  };
  for (const auto& c : cases) {
    auto unparsed = load_manifest(temp / "copy", c.source);
    ASSERT_FALSE(unparsed);
    EXPECT_EQ(unparsed.error().message, c.parse_error);
    ASSERT_TRUE(unparsed.error().cause);
    // The first 30 characters end just before the column number, which is left open.
    EXPECT_EQ(unparsed.error().cause->message.substr(0, 30),
              "parse error at line 1, column ");

    // The directory read does not exist, yet the message has to speak of the source in its shown
    // form, with the same escaping as above.
    auto missing = load_manifest(temp / "nowhere", c.source);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message,
              "missing manifest.json in " + c.source.shown());
  }
}

}  // namespace
}  // namespace zelkon
