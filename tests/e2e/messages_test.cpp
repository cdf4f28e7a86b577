// What a failing run says names what the user gave: the directory or
// archive as typed, the file inside it, never install's scratch copy.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "support/run.h"
#include "support/snapshot.h"
#include "support/temp_dir.h"
#include "support/widget.h"
#include "zip/zip_fixtures.h"

namespace zelkon::testing {
namespace {

namespace fs = std::filesystem;

const std::string NO_FILE = "    No such file or directory (os error 2)\n";
const std::string BAD_JSON = "{\"schemaVersion\": 1,\n \"id\": \"a.b\",,}\n";
const std::string BAD_JSON_CAUSE =
    "    parse error at line 2, column 14: syntax error while parsing object "
    "key - unexpected ','; expected string literal\n";

// A version with a control character, shown escaped.
std::string not_a_version(const std::string& shown) {
  return "Error: version must be semantic version x.y.z\n\nCaused by:\n    version \"" +
         shown + "\" has a control character: a version names a directory\n";
}

std::function<void(const std::string&)> with_version(const std::string& version) {
  return [=](const std::string& widget) {
    Json manifest = sample_manifest();
    manifest["version"] = version;
    write_widget(widget, manifest);
  };
}

// Runs from inside a temporary directory, so that paths are typed as a
// user types them, relative; the store and TMPDIR lie beside the widgets.
class MessagesTest : public ::testing::Test {
 protected:
  // The store's two directories, which every run makes first.
  void SetUp() override {
    fs::create_directories(dir / "tmp");
    fs::create_directories(dir / "store/plugins");
    fs::create_directories(dir / "store/config");
  }

  RunResult zelkon(std::vector<std::string> args) {
    args.insert(args.begin(), {"--root", "store"});
    return run_zelkon(args, {.env = {{"TMPDIR", dir / "tmp"}}, .cwd = dir.path()});
  }

  // NAME.zip holding the directory NAME's contents at its top, as
  // `cd NAME && zip -r ../NAME.zip .` makes it.
  void pack_contents(const std::string& name) {
    const RunResult r = run_program({"7zz", "a", "-tzip", "../" + name + ".zip", "."},
                                    {.env = {}, .cwd = dir / name});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }

  // NAME.zip holding the directory NAME itself, as `zip -r NAME.zip NAME`.
  void pack_folder(const std::string& archive, const std::vector<std::string>& folders) {
    std::vector<std::string> argv{"7zz", "a", "-tzip", archive};
    argv.insert(argv.end(), folders.begin(), folders.end());
    const RunResult r = run_program(argv, {.env = {}, .cwd = dir.path()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }

  // A failed run: nothing on standard output, status 1, no scratch left,
  // and the store as it was; returns the report.
  std::string failure(const std::vector<std::string>& args) {
    const auto store = snapshot(dir / "store");
    const RunResult r = zelkon(args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_EQ(snapshot(dir / "store"), store);
    return r.err;
  }

  TempDir dir;
};

// The same widget content, from a directory and from an archive of it.
TEST_F(MessagesTest, ContentMessagesNameTheDirectoryOrTheArchive) {
  const struct {
    std::string name;
    std::function<void(const std::string& widget)> lay_out;
    std::string from_directory;  // the report; {} is the name
    std::string from_archive;    // the report for NAME.zip
  } cases[] = {
      {"empty",
       [](const std::string& w) { write_file(w + "/readme.txt", "no manifest\n"); },
       "Error: missing manifest.json in empty\n\nCaused by:\n" + NO_FILE,
       "Error: missing manifest.json in empty.zip\n\nCaused by:\n" + NO_FILE},
      {"bad",
       [](const std::string& w) {
         write_file(w + "/main.qml", "Item {}\n");
         write_file(w + "/manifest.json", BAD_JSON);
       },
       "Error: bad/manifest.json is not valid JSON\n\nCaused by:\n" + BAD_JSON_CAUSE,
       "Error: bad.zip: manifest.json is not valid JSON\n\nCaused by:\n" +
           BAD_JSON_CAUSE},
      {"feed", with_version("1.2.3\n"), not_a_version("1.2.3\\x0a"),
       not_a_version("1.2.3\\x0a")},
      {"del", with_version("1.2.3\x7F"), not_a_version("1.2.3\\x7f"),
       not_a_version("1.2.3\\x7f")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.lay_out(dir / c.name);
    pack_contents(c.name);
    EXPECT_EQ(failure({"install", c.name}), c.from_directory);
    EXPECT_EQ(failure({"install", c.name + ".zip"}), c.from_archive);
    // validate reads the directory itself and says the same.
    EXPECT_EQ(failure({"validate", c.name}), c.from_directory);
  }
}

TEST_F(MessagesTest, AnArchiveMadeFromOutsideItsFolderIsExplained) {
  write_widget(dir / "notes");
  pack_folder("notes.zip", {"notes"});
  EXPECT_EQ(failure({"install", "notes.zip"}),
            "Error: notes.zip has no manifest.json at its top; the folder "
            "notes/ holds one: make the archive from inside that folder\n");

  // Beside a folder without a manifest it is still the only candidate.
  write_file(dir / "docs/readme.txt", "text\n");
  pack_folder("notes-docs.zip", {"notes", "docs"});
  EXPECT_EQ(failure({"install", "notes-docs.zip"}),
            "Error: notes-docs.zip has no manifest.json at its top; the folder "
            "notes/ holds one: make the archive from inside that folder\n");

  // Two candidates: no folder is named, nothing is guessed.
  write_widget(dir / "other");
  pack_folder("two.zip", {"notes", "other"});
  EXPECT_EQ(failure({"install", "two.zip"}),
            "Error: missing manifest.json in two.zip\n\nCaused by:\n" + NO_FILE);
}

TEST_F(MessagesTest, AMissingArchiveIsNamed) {
  EXPECT_EQ(failure({"install", "gone.zip"}),
            "Error: cannot open gone.zip\n\nCaused by:\n" + NO_FILE);
  EXPECT_EQ(failure({"install", "no/such/dir/gone.zip"}),
            "Error: cannot open no/such/dir/gone.zip\n\nCaused by:\n" + NO_FILE);
}

TEST_F(MessagesTest, TheSymlinkRefusalNamesTheLink) {
  write_widget(dir / "w");
  write_file(dir / "w/qml/real.qml", "Item {}\n");
  fs::create_symlink("real.qml", dir / "w/qml/alias.qml");
  EXPECT_EQ(failure({"install", "w"}),
            "Error: widget directory contains a symlink: w/qml/alias.qml\n");
  EXPECT_EQ(failure({"install", "w/"}),
            "Error: widget directory contains a symlink: w/qml/alias.qml\n");
  fs::create_directory_symlink("w", dir / "link");
  EXPECT_EQ(failure({"install", "link"}),
            "Error: widget directory contains a symlink: link\n");
}

// Each report leads to its fix: the first line as every script has known
// it, and beneath it a cause that names what was given and what to do.
TEST_F(MessagesTest, ReportsLeadToTheFix) {
  write_widget(dir / "clock");
  ASSERT_EQ(zelkon({"install", "clock"}).status, 0);
  Json manifest = sample_manifest();
  manifest["kind"] = "widget";
  write_widget(dir / "kind", manifest);
  write_file(dir / "notes.txt", "not a widget\n");
  fs::create_symlink("gone", dir / "dangling");
  for (const auto& [fixture, copy] : {std::pair{"symlink-unix.zip", "links.zip"},
                                      {"size-over-limit.zip", "big.zip"},
                                      {"bad-crc.zip", "damaged.zip"},
                                      {"entry-empty-name.zip", "nameless.zip"}}) {
    fs::copy_file(zip_fixture(fixture), dir / copy);
  }

  const struct {
    std::vector<std::string> args;
    std::string first;  // after "Error: "
    std::string cause;  // empty: none
    int status = 1;     // 2: the command line was not understood
  } rows[] = {
      {{"validate", "kind"}, "unsupported manifest schema or kind",
       "kind is \"widget\"; allowed: \"desktop-widget\""},
      {{"install", "kind"}, "unsupported manifest schema or kind",
       "kind is \"widget\"; allowed: \"desktop-widget\""},
      {{"enable", "org.example.clok"}, "widget is not installed",
       "no widget \"org.example.clok\" is installed; did you mean org.example.clock?"},
      {{"rollback", "org.exmaple.clock"}, "widget is not installed",
       "no widget \"org.exmaple.clock\" is installed; did you mean org.example.clock?"},
      {{"enable", "com.other.thing"}, "widget is not installed",
       "no widget \"com.other.thing\" is installed"},
      {{"remove", "org.example.clok"}, "widget is not installed: org.example.clok",
       "did you mean org.example.clock?"},
      {{"info", "org.example.Clock"}, "widget is not installed: org.example.Clock",
       "did you mean org.example.clock?"},
      {{"verify", "org.example.cloc"}, "widget is not installed: org.example.cloc",
       "did you mean org.example.clock?"},
      {{"info", "com.other.thing"}, "widget is not installed: com.other.thing", ""},
      {{"uninstall", "org.example.clock"},
       "the subcommand 'uninstall' wasn't recognized; did you mean 'remove'?",
       "Run 'zelkon help' for what it accepts.", 2},
      {{"ls"}, "the subcommand 'ls' wasn't recognized; did you mean 'list'?",
       "Run 'zelkon help' for what it accepts.", 2},
      {{"show", "org.example.clock"},
       "the subcommand 'show' wasn't recognized; did you mean 'info'?",
       "Run 'zelkon help' for what it accepts.", 2},
      {{"list", "--jsn"}, "unexpected argument '--jsn' found; did you mean '--json'?",
       "Run 'zelkon help list' for what it accepts.", 2},
      {{"install", "nowhere"}, "install expects a widget directory or .zip file",
       "nowhere does not exist"},
      {{"install", "notes.txt"}, "install expects a widget directory or .zip file",
       "notes.txt is a file, and only a name ending in \".zip\" is read as an archive"},
      {{"install", "dangling"}, "install expects a widget directory or .zip file",
       "dangling is a symbolic link to nothing"},
      {{"install", "links.zip"}, "archive contains a symlink",
       "entry \"link\" of links.zip is a symbolic link: put the file it points to in its "
       "place"},
      {{"install", "damaged.zip"}, "invalid Zip archive: CRC-32 mismatch in hello.txt",
       "the archive damaged.zip, at its entry \"hello.txt\""},
      {{"install", "nameless.zip"}, "archive contains a file entry without a name",
       "entry \"\" of nameless.zip has no name: make the archive again"},
      {{"install", "big.zip"}, "archive exceeds uncompressed size limit",
       "big.zip declares 52,428,801 bytes uncompressed; the limit is 52,428,800 bytes. A "
       "widget directory has no such limit: install the widget from its directory"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args.back());
    if (row.status == 2) {
      const RunResult r = zelkon(row.args);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "Error: " + row.first + "\n" + row.cause + "\n");
      continue;
    }
    EXPECT_EQ(failure(row.args),
              "Error: " + row.first + "\n" +
                  (row.cause.empty() ? "" : "\nCaused by:\n    " + row.cause + "\n"));
  }
}

// Names from a downloaded widget or archive reach the terminal with every
// control, C0 and C1, and every byte that is not UTF-8 shown escaped: they
// could clear the screen, retitle the window or forge lines of the report.
TEST_F(MessagesTest, NamesFromOutsideAreShownEscaped) {
  const std::string esc_name = "a\x1b[2Jb";
  write_widget(dir / "w");
  fs::create_symlink("main.qml", dir / ("w/" + esc_name));
  write_widget(dir / "f");
  ASSERT_EQ(::mkfifo((dir / "f/p\xC2\x9B" "31m").c_str(), 0600), 0);
  // A line feed in a name would forge a line of its own.
  const std::string odd = "w\xFF\nError: forged";
  write_widget(dir / odd);
  fs::create_symlink("main.qml", dir / (odd + "/x"));
  write_widget(dir / "t\x1b]0;title\x07");
  pack_folder("titled.zip", {"t\x1b]0;title\x07"});

  const struct {
    std::vector<std::string> args;
    std::string report;
  } cases[] = {
      {{"install", "w"}, "Error: widget directory contains a symlink: w/a\\x1b[2Jb\n"},
      {{"install", "f"},
       "Error: widget directory contains a special file: f/p\\u009b31m\n"},
      {{"install", odd},
       "Error: widget directory contains a symlink: w\\xff\\x0aError: forged/x\n"},
      {{"install", "titled.zip"},
       "Error: titled.zip has no manifest.json at its top; the folder "
       "t\\x1b]0;title\\x07/ holds one: make the archive from inside that folder\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    EXPECT_EQ(failure(c.args), c.report);
  }
  const RunResult usage = zelkon({"\x1b[2J"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_TRUE(usage.err.starts_with("Error: the subcommand '\\x1b[2J' wasn't recognized"))
      << usage.err;
}

// A store root that cannot be made: the directory, the system's error, and beneath it the
// file or the link that stands in the way.
TEST_F(MessagesTest, AStoreRootThatCannotBeMadeSaysWhatStandsInTheWay) {
  write_file(dir / "afile", "");
  fs::create_symlink("gone", dir / "dangling");
  fs::create_symlink("afile", dir / "to-file");
  const struct {
    std::string root;
    std::string first;
    std::string cause;
  } rows[] = {
      {"afile", "Not a directory (os error 20)", "afile is a file, where a directory is needed"},
      {"afile/store", "Not a directory (os error 20)",
       "afile is a file, where a directory is needed"},
      {"dangling", "File exists (os error 17)", "dangling is a symbolic link to nothing"},
      {"to-file/store", "Not a directory (os error 20)",
       "to-file is a symbolic link to a file, where a directory is needed"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.root);
    const RunResult r = run_zelkon({"--root", row.root, "list"},
                                   {.env = {{"TMPDIR", dir / "tmp"}}, .cwd = dir.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: cannot create the store directory " + row.root +
                         "/plugins\n\nCaused by:\n    0: " + row.first + "\n    1: " + row.cause +
                         "\n");
  }
  EXPECT_FALSE(fs::exists(dir / "gone"));
}

// Each way a registry file is read, from the whole document to one member
// and the writers' edit, names the file when its text does not parse, and
// gives the line and column of the fault, a number too large for the
// reader included.
TEST_F(MessagesTest, ARegistryThatDoesNotParseIsNamed) {
  write_widget(dir / "clock");
  ASSERT_EQ(zelkon({"install", "clock"}).status, 0);
  ASSERT_EQ(zelkon({"enable", "org.example.clock"}).status, 0);
  const std::pair<std::string, std::string> faults[] = {
      {"{\n  \"org.example.clock\": {\n    \"active\": \"1.0.0\",,\n",
       "    parse error at line 3, column 23: syntax error while parsing object "
       "key - unexpected ','; expected string literal\n"},
      {"{\n  \"org.example.clock\": {\n    \"active\": 1e400\n  }\n}\n",
       "    parse error at line 3, column 15: number overflow parsing '1e400'\n"},
  };
  const std::string installations = "store/installations.json";
  const std::string enabled = "store/config/enabled.json";

  for (const auto& [broken, cause] : faults) {
    SCOPED_TRACE(broken);
    write_file(dir / installations, broken);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list"}, {"list", "--json"},
          {"info", "org.example.clock"}, {"enable", "org.example.clock"},
          {"rollback", "org.example.clock"}, {"remove", "org.example.clock"},
          {"install", "clock"}}) {
      SCOPED_TRACE(args[0]);
      EXPECT_EQ(failure(args),
                "Error: " + installations + " is not valid JSON\n\nCaused by:\n" + cause);
    }
  }
  write_file(dir / installations, "\xFF{}");
  EXPECT_EQ(failure({"list"}), "Error: " + installations +
                                   " is not valid JSON\n\nCaused by:\n"
                                   "    stream did not contain valid UTF-8\n");
  fs::remove(dir / installations);

  for (const auto& [broken, cause] : faults) {
    write_file(dir / enabled, broken);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"disable", "org.example.clock"},
          {"info", "org.example.clock"}}) {
      SCOPED_TRACE(args[0]);
      EXPECT_EQ(failure(args),
                "Error: " + enabled + " is not valid JSON\n\nCaused by:\n" + cause);
    }
  }
}

}  // namespace
}  // namespace zelkon::testing
