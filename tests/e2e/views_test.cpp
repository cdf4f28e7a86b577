// What a person at a terminal sees: every command's view, with text from
// widgets escaped, while a pipe and --json get the documents as ever.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/store_check.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

namespace stdfs = std::filesystem;

const std::string RED = "org.example.red";

// The tests count on this store: org.example.clock with 1.0.0 and 2.0.0, the older one enabled,
// and org.example.red with 1.0.0, never enabled.
class Views : public ::testing::Test {
 protected:
  void SetUp() override {
    ws.install(SAMPLE_ID, "1.0.0");
    ws.install(SAMPLE_ID, "2.0.0");
    // Enabling the older version keeps "enabled" and "newest" apart in the views: list shows 1.0.0
    // in one column and 2.0.0 first in the other.
    ws.expect_success({"enable", SAMPLE_ID, "1.0.0"});
    // A name and description that would recolour the terminal and forge
    // a line if shown raw.
    Json manifest = sample_manifest();
    manifest["id"] = RED;
    // Byte 0x1b followed by "[31m" turns a terminal's text red. The views must show that byte as
    // the four characters \x1b, and the newline below as \x0a.
    manifest["name"] = "\x1b[31mRed";
    manifest["description"] = "two\nlines";
    // The source lies beside the store, not in it. A path through ".." resolves only while the
    // root directory exists, as it does after the installs above.
    write_widget(ws.root() + "/../red", manifest);
    ws.expect_success({"install", ws.root() + "/../red"});
  }

  RunResult in_terminal(const std::vector<std::string>& args) const {
    RunOptions options = ws.options();
    options.terminal = true;
    return run_zelkon(ws.args(args), options);
  }

  Workspace ws;
};

// The read-only views, exactly; piped, the same commands print the
// compact document, and --json the pretty one on a terminal too.
TEST_F(Views, QueriesShowTablesAndDescriptionsAndPipesKeepTheDocuments) {
  struct View {
    std::vector<std::string> args;
    std::string shown;
  };
  // Columns are as wide as the escaped text: \x1b[31mRed takes 4 + 4 + 3 = 11 characters, so
  // VERSIONS starts 13 characters after NAME does. Searching for "E" finds both widgets through
  // the small e in their ids, so case does not count.
  const View views[] = {
      {{"list"},
       "ID                 ENABLED  VERSIONS\n"
       "org.example.clock  1.0.0    2.0.0, 1.0.0\n"
       "org.example.red    -        1.0.0\n"},
      {{"search", "E"},
       "ID                 NAME         VERSIONS\n"
       "org.example.clock  Clock        2.0.0, 1.0.0\n"
       "org.example.red    \\x1b[31mRed  1.0.0\n"},
      {{"search", "nothing such"}, "no installed widget matches\n"},
      {{"info", SAMPLE_ID},
       "Clock (org.example.clock)\nShows the time\n\n"
       "Author:       Example\nLicense:      MIT\n"
       "Enabled:      1.0.0\nLast enabled: 1.0.0\n"
       "Installed versions:\n  2.0.0\n  1.0.0  (enabled)\n"},
      {{"info", RED},
       "\\x1b[31mRed (org.example.red)\ntwo\\x0alines\n\n"
       "Author:       Example\nLicense:      MIT\n"
       "Enabled:      no\nLast enabled: never\n"
       "Installed versions:\n  1.0.0\n"},
      {{"verify"}, "3 versions checked, all as recorded\n"},
      {{"validate", ws.root() + "/../red"},
       "org.example.red 1.0.0 is a valid widget: \\x1b[31mRed\n"},
      {{"doctor"},
       "Store:              " + ws.root() + "\n"
       "Plugins directory:  present\ninstallations.json: present\n"
       "enabled.json:       present\n"
       "orvix:              cannot be run (orvix --version failed)\n"},
  };
  // With this PATH no orvix can be found, so doctor's last line is the same on every machine. The
  // piped run gets it too, or the two documents could differ.
  const RunOptions::Env no_orvix{{"PATH", "/nonexistent"}};
  for (const View& v : views) {
    SCOPED_TRACE(::testing::PrintToString(v.args));
    RunOptions options = ws.options(no_orvix);
    options.terminal = true;
    const RunResult shown = run_zelkon(ws.args(v.args), options);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, v.shown);
    const RunResult piped = ws.run(v.args, no_orvix);
    EXPECT_EQ(piped.status, 0);
    auto document = parse_json(piped.out);
    ASSERT_TRUE(document) << piped.out;
    // Parsing the output and dumping it again proves the compact form without spelling out each
    // document; the same parsed value then gives the text expected from --json.
    EXPECT_EQ(piped.out, document->dump() + "\n");
    std::vector<std::string> pretty = v.args;
    pretty.push_back("--json");
    // `options` still asks for a terminal, so it is the flag alone that brings the document back.
    EXPECT_EQ(run_zelkon(ws.args(pretty), options).out, document->dump(2) + "\n");
  }
  // The document of list is the registry file itself, in compact form.
  EXPECT_EQ(ws.run({"list"}).out, registry_file(ws.root() + "/installations.json").dump() + "\n");
}

// Each writer tells what it did in a sentence, and what it would do in a
// dry run; piped, each prints its document as before.
TEST_F(Views, WritersSaySentencesAndPipesKeepTheDocuments) {
  struct Step {
    std::vector<std::string> args;
    std::string shown;
    std::string piped;
  };
  const std::string source = ws.source(SAMPLE_ID, "3.0.0");
  const std::string id = "\"" + SAMPLE_ID + "\"";
  // The order matters, as each step starts from the store the one before it left. The dry run
  // changes nothing, so the real enable again says "was 1.0.0"; rollback then returns to 1.0.0. At
  // the end only org.example.clock 1.0.0 is installed.
  const Step steps[] = {
      {{"--dry-run", "enable", SAMPLE_ID},
       "enabled org.example.clock 2.0.0, was 1.0.0 (dry run: nothing changed)\n",
       "{\"id\":" + id + ",\"previous\":\"1.0.0\",\"version\":\"2.0.0\"}\n"},
      {{"enable", SAMPLE_ID, "2.0.0"}, "enabled org.example.clock 2.0.0, was 1.0.0\n",
       "{\"id\":" + id + ",\"previous\":\"1.0.0\",\"version\":\"2.0.0\"}\n"},
      {{"rollback", SAMPLE_ID}, "rolled back org.example.clock to 1.0.0, was 2.0.0\n",
       "{\"id\":" + id + ",\"previous\":\"2.0.0\",\"version\":\"1.0.0\"}\n"},
      {{"disable", SAMPLE_ID}, "disabled org.example.clock\n",
       "{\"disabled\":" + id + "}\n"},
      {{"remove", SAMPLE_ID, "2.0.0"}, "removed org.example.clock 2.0.0\n",
       "{\"removed\":" + id + ",\"version\":\"2.0.0\"}\n"},
      {{"remove", RED}, "removed org.example.red and all its versions\n",
       "{\"removed\":\"" + RED + "\"}\n"},
  };
  const std::string saved = ws.save_store("start");
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::PrintToString(step.args));
    const std::string before = ws.save_store("before");
    const RunResult shown = in_terminal(step.args);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, step.shown);
    // Each step runs twice, so the store is put back in between. Otherwise the piped enable would
    // find 2.0.0 already enabled and report another previous version. What the piped run changes
    // is kept for the next step.
    ws.load_store(before);
    const RunResult piped = ws.run(step.args);
    EXPECT_EQ(piped.out, step.piped);
  }
  // install, its repair and its dry run, and the verify that sends a
  // person to the repair.
  const RunResult installed = in_terminal({"install", source});
  EXPECT_EQ(installed.out, "installed org.example.clock 3.0.0\n");
  // Other contents under the recorded digest make verify report "changed" with status 3. It counts
  // two versions: the 1.0.0 left by the steps, and 3.0.0.
  write_file(ws.root() + "/plugins/" + SAMPLE_ID + "/3.0.0/main.qml", "changed");
  const RunResult verified = in_terminal({"verify"});
  EXPECT_EQ(verified.status, 3);
  EXPECT_EQ(verified.out,
            "org.example.clock 3.0.0: changed\n"
            "2 versions checked, 1 not as recorded\n"
            "Installing the same archive or directory again repairs a changed or "
            "missing copy.\n");
  // The same command and source as the first install, but the damaged copy turns it into a repair,
  // with its own sentence.
  EXPECT_EQ(in_terminal({"install", source}).out,
            "repaired org.example.clock 3.0.0: its copy in the store is whole again\n");
  EXPECT_EQ(in_terminal({"--dry-run", "install", source}).out,
            "org.example.clock 3.0.0 is a valid widget: Clock\n"
            "nothing was installed (dry run)\n");
  // Errors are reports on standard error, terminal or not.
  const RunResult refused = in_terminal({"enable", SAMPLE_ID, "9.9.9"});
  // 9.9.9 was never installed, so enable has nothing to switch to.
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "Error: version is not installed: org.example.clock@9.9.9\n");
}

}  // namespace
}  // namespace zelkon::testing
