// validate and the dry run of install: a manifest checked and printed, the
// store left alone.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run.h"
#include "support/temp_dir.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

namespace fs = std::filesystem;

// The sample manifest plus an unknown member: in key order, compact, and
// UTF-8 left unescaped.
constexpr const char* PRINTED_MANIFEST =
    R"({"author":"Example","compatibility":{"architectures":[],"compositors":[]},)"
    R"("description":"Shows the time","id":"org.example.clock",)"
    R"("kind":"desktop-widget","license":"MIT","name":"Clock",)"
    R"("permissions":{"network":false,"processExecution":false},)"
    R"("runtime":{"entry":"main.qml","type":"hosted"},"schemaVersion":1,)"
    R"("version":"1.0.0","x-extra":")" "\xC3\xA9" R"( kept"})"
    "\n";

// `dir`'s tree zipped at the top of `archive`, by the zip tool.
std::string zip_of(const std::string& dir, const std::string& archive) {
  // zip stores member names as they are given to it, so it runs inside `dir` and is handed ".":
  // manifest.json then lies at the top of the archive, not below a chain of directories. `archive`
  // must be a path that holds from within `dir` too.
  const RunResult zipped = run_program({"zip", "-qrX", archive, "."}, {.cwd = dir});
  // An ASSERT needs a function returning void, so a failed zip is only recorded here; the caller
  // goes on with a path that may name no archive.
  EXPECT_EQ(zipped.status, 0) << zipped.err;
  return archive;
}

// gtest builds a new fixture for each test, so every test starts with its own temporary directory
// and no run made against its store.
class ValidateRun : public ::testing::Test {
 protected:
  void SetUp() override {
    Json manifest = sample_manifest();
    // PRINTED_MANIFEST ends with this member, so only the widget written here prints that text; a
    // test that writes another manifest to the same directory gives the match up.
    manifest["x-extra"] = "\xC3\xA9 kept";
    write_widget(temp / "widget", manifest);
  }

  // Only the two directories that every run creates, and the lock file
  // that a writer's run creates.
  void expect_store_untouched() {
    // fs::is_empty and the iterator below throw when their directory is absent, so call this only
    // after at least one run against `root` has created them.
    EXPECT_TRUE(fs::is_empty(root + "/plugins"));
    // An empty config directory passes as well: the loop demands no lock file, it only refuses any
    // other name, an enabled.json for instance.
    for (const auto& e : fs::directory_iterator(root + "/config")) {
      EXPECT_EQ(e.path().filename(), "zelkon.lock");
    }
    EXPECT_FALSE(fs::exists(root + "/installations.json"));
  }

  // Members are initialised in the order they are declared, so `temp` must stay above `root`,
  // which is built from it.
  TempDir temp;
  const std::string root = temp / "store";
};

// The archive install would take is checked as install checks it; its
// scratch copy goes with the run.
TEST_F(ValidateRun, PrintsTheManifestAndChangesNothing) {
  // The archive is written beside the widget directory, not in it, or zip would meet its own
  // output while walking the tree.
  const std::string archive = zip_of(temp / "widget", temp / "clock.zip");
  // The directory has to exist before the first run, both to serve as TMPDIR and because the
  // emptiness check below throws on a missing path.
  fs::create_directories(temp / "tmp");
  const RunOptions scratch{.env = {{"TMPDIR", temp / "tmp"}}};
  // Five ways to ask for the same check: a directory and an archive, validate and install, the
  // flag before the command and after it. All must print the same bytes. Only the first list
  // spells out its type; the loop deduces the element type from it and converts the others.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"validate", temp / "widget"},
        {"--dry-run", "install", temp / "widget"},
        {"install", temp / "widget", "--dry-run"},
        {"validate", archive},
        {"--dry-run", "install", archive}}) {
    std::vector<std::string> with_root{"--root", root};
    with_root.insert(with_root.end(), args.begin(), args.end());
    auto r = run_zelkon(with_root, scratch);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, PRINTED_MANIFEST);
    EXPECT_EQ(r.err, "");
    expect_store_untouched();
    // Checked after every run, not once at the end, so a scratch copy left behind shows at the run
    // that left it, also for the directory arguments.
    EXPECT_TRUE(fs::is_empty(temp / "tmp"));
  }
}

// An archive fails validate as it would fail install, by its name.
TEST_F(ValidateRun, AnArchiveFailsAsInstallWouldFailIt) {
  Json manifest = sample_manifest();
  manifest["id"] = "Clock";
  write_widget(temp / "bad", manifest);
  zip_of(temp / "bad", temp / "bad.zip");
  // The runs start in `temp`, where the bare name bad.zip resolves.
  const RunOptions in_temp{.cwd = temp.path()};
  // The install here is a real one, without the dry run flag, so one expected text holds both
  // commands to the same report.
  for (const char* command : {"validate", "install"}) {
    const auto r = run_zelkon({"--root", root, command, "bad.zip"}, in_temp);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Error: id must be a reverse-domain identifier\n\nCaused by:\n"
              "    id \"Clock\" has upper-case letters: ids are lower case\n");
  }
  // This follows the refused install too: it may have left the lock file, but no plugin directory
  // and no registry.
  expect_store_untouched();
}

TEST_F(ValidateRun, PathIsNamedAsGiven) {
  const RunOptions in_temp{.cwd = temp.path()};
  // The trailing slash is part of the check: the report must repeat "nowhere/" and not a tidied
  // form of the path.
  auto missing = run_zelkon({"--root", root, "validate", "nowhere/"}, in_temp);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "Error: missing manifest.json in nowhere/\n\nCaused by:\n"
            "    No such file or directory (os error 2)\n");

  // A dry run reads an archive as install would, and names it as given.
  write_file(temp / "clock.zip", "PK\x05\x06");
  auto archive =
      run_zelkon({"--root", root, "--dry-run", "install", "clock.zip"}, in_temp);
  // The real install serves as the reference: its report is compared with that of the dry run, so
  // the wording need not be spelled out here.
  auto installed = run_zelkon({"--root", root, "install", "clock.zip"}, in_temp);
  EXPECT_EQ(archive.status, 1);
  EXPECT_EQ(archive.out, "");
  EXPECT_EQ(archive.err, installed.err);
  // Without this, two silent failures would count as equal reports.
  EXPECT_NE(archive.err, "");
  expect_store_untouched();
}

TEST_F(ValidateRun, RuleFailureIsReportedWithWhatIsAllowed) {
  Json manifest = sample_manifest();
  manifest["id"] = "Clock";
  // This replaces the manifest that SetUp wrote to the same directory.
  write_widget(temp / "widget", manifest);
  auto r = run_zelkon({"--root", root, "validate", temp / "widget"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: id must be a reverse-domain identifier\n\nCaused by:\n"
            "    id \"Clock\" has upper-case letters: ids are lower case\n");
}

// Manifests as authors wrote them, each with several faults: one run of
// validate names every one, first the one the rules meet first, and once
// each is mended as its line says, the next run accepts the widget.
TEST_F(ValidateRun, EveryFaultOfAManifestIsReportedInOneRun) {
  // `widget` names a directory under the manifests fixtures, `report` is the whole of standard
  // error, and `mend` edits the parsed manifest in place. In a report the first fault takes the
  // "Error:" line with its detail under "Caused by:"; each later one is an "also:" line with its
  // detail indented below it.
  const struct {
    std::string widget;
    std::string report;
    std::function<void(Json&)> mend;
  } cases[] = {
      {"pomodoro",
       "Error: missing required field: license\n\nCaused by:\n"
       "    license is missing; the manifest has \"licence\": did you mean \"license\"?\n"
       "    also: invalid runtime\n"
       "          runtime.entry is missing; runtime has \"entryPoint\": did you mean "
       "\"entry\"?\n"
       "    also: permissions.processExecution must be boolean\n"
       "          permissions.processExecution is missing; permissions has "
       "\"process_execution\": did you mean \"processExecution\"?\n",
       [](Json& m) {
         // The right names are added beside the misspelt ones, which stay in the manifest as
         // unknown members; x-extra above shows that validate accepts those.
         m["license"] = m["licence"];
         m["runtime"]["entry"] = m["runtime"]["entryPoint"];
         m["permissions"]["processExecution"] = m["permissions"]["process_execution"];
       }},
      {"world-clock",
       "Error: unsupported manifest schema or kind\n\nCaused by:\n"
       "    kind is \"widget\"; allowed: \"desktop-widget\"\n"
       "    also: id must be a reverse-domain identifier\n"
       "          id \"com.JaneDoe.WorldClock\" has upper-case letters: ids are lower case\n"
       "    also: version must be semantic version x.y.z\n"
       "          version \"2.0.0-beta.1\" has a pre-release part: only MAJOR.MINOR.PATCH\n"
       "    also: invalid runtime\n"
       "          runtime.type is \"qml\"; allowed: \"hosted\", \"standalone\"\n"
       "    also: runtime.entry must be a regular file\n"
       "          runtime.entry \"src/main.qml\": no such file in the widget\n",
       [](Json& m) {
         m["kind"] = "desktop-widget";
         m["id"] = "com.janedoe.worldclock";
         m["version"] = "2.0.0-beta";
         // The whole runtime object is replaced, since its type and its entry were both reported;
         // the entry must name a file that the fixture holds.
         m["runtime"] = {{"type", "hosted"}, {"entry", "qml/main.qml"}};
       }},
      {"weather",
       "Error: missing required field: author\n\nCaused by:\n"
       "    author is missing; the manifest has \"authors\": did you mean \"author\"?\n"
       "    also: unsupported manifest schema or kind\n"
       "          schemaVersion is \"1\"; allowed: the integer 1\n"
       "    also: version must be semantic version x.y.z\n"
       "          version \"v0.3\" has 2 parts: only MAJOR.MINOR.PATCH, such as \"1.0.0\"\n"
       "    also: invalid runtime\n"
       "          runtime.type is \"Hosted\"; allowed: \"hosted\", \"standalone\"\n"
       "    also: compatibility.compositors must be an array\n"
       "          compatibility.compositors is \"orvix\"; allowed: an array, such as "
       "[\"orvix\"]\n"
       "    also: permissions.network must be boolean\n"
       "          permissions.network is \"yes\"; allowed: true, false\n",
       [](Json& m) {
         // "authors" is a list while author takes one value, so its first element is used.
         m["author"] = m["authors"][0];
         // The fault was the type, not the number: the string "1" becomes the integer 1.
         m["schemaVersion"] = 1;
         m["version"] = "0.3.0";
         m["runtime"]["type"] = "hosted";
         // The braces matter: the field must hold an array with one name, where the fixture had
         // the bare string.
         m["compatibility"]["compositors"] = {"orvix"};
         m["permissions"]["network"] = true;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.widget);
    const std::string widget = temp / c.widget;
    // Work on a copy, since the mended manifest is written back below and must not reach the
    // fixtures. The names in the table differ from "widget", so no copy lands on the one from
    // SetUp.
    fs::copy(ZELKON_FIXTURES "/manifests/" + c.widget, widget, fs::copy_options::recursive);
    const auto first = run_zelkon({"--root", root, "validate", widget});
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.out, "");
    // The full text is compared, so a fault that is missing, added or out of order fails the case.
    EXPECT_EQ(first.err, c.report);

    auto manifest = parse_json(read_file(widget + "/manifest.json"));
    // The result is dereferenced next, so an unreadable manifest must stop here; that ends the
    // whole test, later cases included.
    ASSERT_TRUE(manifest);
    c.mend(*manifest);
    write_file(widget + "/manifest.json", manifest->dump());
    const auto second = run_zelkon({"--root", root, "validate", widget});
    EXPECT_EQ(second.status, 0) << second.err;
  }
}

}  // namespace
}  // namespace zelkon::testing
