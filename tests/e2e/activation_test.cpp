// Activation, queries and removal as a user runs them: the printed
// documents, the error reports and the files left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "common/json.h"
#include "support/run.h"
#include "support/store.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

namespace stdfs = std::filesystem;

// Each instance starts with a temporary store of its own, so no test sees another's widgets.
// Calling it runs the binary on that store, while the test reads and edits the same files directly
// through the store member.
struct Zelkon {
  TestStore store;
  RunResult operator()(std::vector<std::string> args) const {
    // The arguments are a copy, and the root goes in front of the subcommand: {"enable", "a.b"} is
    // run as --root, the store's path, enable, a.b.
    args.insert(args.begin(), {"--root", store.dir / "store"});
    return run_zelkon(args);
  }
};

// The run succeeded, printing exactly `out`.
void expect_output(const RunResult& r, const std::string& out) {
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, "");
}

// A refused command leaves standard output empty, so whoever reads documents from it never gets
// part of one. The whole error text is compared, causes included.
void expect_failure(const RunResult& r, const std::string& err) {
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, err);
}

TEST(Activation, EnableRollbackDisableRemoveThroughTheBinary) {
  Zelkon zelkon;
  const TestStore& store = zelkon.store;
  store.add_version("a.b", "2.0.0");
  store.add_version("a.b", "1.5.0");
  // 2.0.0 is listed before 1.5.0 on purpose: the enable below names no version and gets 1.5.0, the
  // last one listed and not the highest.
  write_file(store.paths.installations_path,
             Json{{"a.b", widget_entry({"2.0.0", "1.5.0"})}}.dump());

  expect_output(zelkon({"enable", "a.b"}),
                "{\"id\":\"a.b\",\"previous\":null,\"version\":\"1.5.0\"}\n");
  // A dry run shows the rollback and changes nothing; the real run does it.
  const std::string rolled_back =
      "{\n  \"id\": \"a.b\",\n  \"previous\": \"1.5.0\",\n"
      "  \"version\": \"2.0.0\"\n}\n";
  // Both runs must print the same text, so only the enabled file, still at 1.5.0 after the first,
  // tells them apart.
  expect_output(zelkon({"--dry-run", "rollback", "a.b", "--json"}), rolled_back);
  EXPECT_EQ(store.enabled_text(), "{\n  \"a.b\": \"1.5.0\"\n}\n");
  expect_output(zelkon({"rollback", "a.b", "--json"}), rolled_back);
  EXPECT_EQ(store.enabled_text(), "{\n  \"a.b\": \"2.0.0\"\n}\n");
  // Reads the two members back through info. Output that does not parse gives a null document,
  // which fails the comparison instead of reading a value that is not there.
  const auto state = [&] {
    auto described = parse_json(zelkon({"info", "a.b"}).out);
    EXPECT_TRUE(described);
    return described ? Json{{"active", (*described)["active"]},
                            {"enabled", (*described)["enabled"]}}
                     : Json();
  };
  EXPECT_EQ(state(), (Json{{"active", "2.0.0"}, {"enabled", "2.0.0"}}));
  expect_failure(zelkon({"enable", "a.b", "9.9.9"}),
                 "Error: version is not installed: a.b@9.9.9\n");
  expect_output(zelkon({"disable", "a.b"}), "{\"disabled\":\"a.b\"}\n");
  EXPECT_EQ(store.enabled_text(), "{}\n");
  EXPECT_EQ(store.installations()["a.b"]["active"], "2.0.0");
  // The active version stays recorded; info tells that it is not enabled.
  EXPECT_EQ(state(), (Json{{"active", "2.0.0"}, {"enabled", nullptr}}));

  expect_output(zelkon({"remove", "a.b"}), "{\"removed\":\"a.b\"}\n");
  EXPECT_FALSE(stdfs::exists(store.paths.plugins_dir + "/a.b"));
  EXPECT_EQ(store.installations_text(), "{}\n");
  // The first line is the same for both; the cause names the id.
  const std::string gone =
      "Error: widget is not installed\n\nCaused by:\n    no widget \"a.b\" is installed\n";
  expect_failure(zelkon({"enable", "a.b"}), gone);
  expect_failure(zelkon({"rollback", "a.b"}), gone);
  expect_failure(zelkon({"remove", "a.b"}), "Error: widget is not installed: a.b\n");
  // Unlike the other commands, disable succeeds for a widget that is no longer installed, with the
  // same output as before.
  expect_output(zelkon({"disable", "a.b"}), "{\"disabled\":\"a.b\"}\n");
}

// Members zelkon does not know go through every change as the user wrote
// them, numbers included, however the reader would round them.
TEST(Activation, MembersZelkonDoesNotKnowKeepTheirNumbersAsWritten) {
  Zelkon zelkon;
  const TestStore& store = zelkon.store;
  store.add_version("a.b", "2.0.0");
  store.add_version("a.b", "1.5.0");
  const std::vector<std::string> numbers = {
      "123456789012345678901", "-0", "1.50", "1E2", "1e-400", "-0.0", "0.1"};
  // The text is put together by hand because a Json value would round these numbers before the
  // binary ever saw them.
  std::string hand = R"({"note": [)";
  for (const std::string& number : numbers) {
    // The address tells the last element from the others, so the loop variable has to stay a
    // reference; a copy would never match and the array would not be closed.
    hand += number + (&number == &numbers.back() ? "]," : ", ");
  }
  // The entry that the commands change holds one too.
  std::string entry = Json{{"a.b", widget_entry({"2.0.0", "1.5.0"})}}.dump();
  // The dump has no spaces, so the prefix up to the entry's opening brace is exactly 8 characters
  // and the new member lands first inside "a.b".
  entry.insert(std::string_view(R"({"a.b":{)").size(), R"("weight": 1E2, )");
  // Dropping the last character reopens the outer object for two more members. The result reads
  // {"a.b":{...}, "c.d": {"note": [...], "versions": []}, "z": {"tiny": 1e-400}}.
  write_file(store.paths.installations_path,
             entry.substr(0, entry.size() - 1) + ", \"c.d\": " + hand +
                 R"( "versions": []}, "z": {"tiny": 1e-400}})");

  // The registry holds no string with a space, so without them every form
  // of the text reads alike.
  const auto kept = [&](std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    EXPECT_NE(text.find("\"note\":[123456789012345678901,-0,1.50,1E2,1e-400,-0.0,0.1]"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"tiny\":1e-400"), std::string::npos) << text;
  };
  // The order matters: enable makes 1.5.0 active, which gives rollback 2.0.0 to go to, and remove
  // comes last because it takes the entry away.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"enable", "a.b"}, {"rollback", "a.b"},
        {"disable", "a.b"}, {"remove", "a.b"}}) {
    SCOPED_TRACE(args[0]);
    ASSERT_EQ(zelkon(args).status, 0);
    kept(store.installations_text());
    kept(zelkon({"list", "--json"}).out);
    // The weight belongs to "a.b" itself, so it must survive each change to that entry and go only
    // with the entry; the other two members outlive even the removal.
    EXPECT_EQ(store.installations_text().find("\"weight\": 1E2") != std::string::npos,
              args[0] != "remove");
  }
}

TEST(Activation, RollbackWithASingleActiveVersionHasNoPrevious) {
  Zelkon zelkon;
  write_file(zelkon.store.paths.installations_path,
             Json{{"a.b", widget_entry({"1.0.0"}, "1.0.0")}}.dump());
  expect_failure(zelkon({"rollback", "a.b"}), "Error: no previous version\n");
  // The refusal comes before anything is written: the enabled file is not even created.
  EXPECT_FALSE(stdfs::exists(zelkon.store.paths.enabled_path));
}

// A version whose directory was deleted by hand has nothing for the shell
// to load: enable and rollback refuse it and say how to get it back, and
// installing it again never gives the registry a second record of it.
TEST(Activation, AVersionWhoseDirectoryIsGoneIsRefusedAndNeverRecordedTwice) {
  Zelkon zelkon;
  const TestStore& store = zelkon.store;
  std::map<std::string, std::string> sources;
  for (const std::string version : {"1.0.0", "2.0.0"}) {
    Json manifest = sample_manifest();
    manifest["version"] = version;
    sources[version] = store.dir / ("src-" + version);
    write_widget(sources[version], manifest);
    ASSERT_EQ(zelkon({"install", sources[version]}).status, 0);
  }
  // With 1.0.0 active, 2.0.0 is both the last version installed and the only other one, so all
  // three commands below aim at the directory about to be deleted.
  ASSERT_EQ(zelkon({"enable", SAMPLE_ID, "1.0.0"}).status, 0);
  const std::string gone = store.paths.plugins_dir + "/" + SAMPLE_ID + "/2.0.0";
  stdfs::remove_all(gone);
  // Taken after the deletion, so that each refusal can be shown to leave both files the same to
  // the byte.
  const std::string installations = store.installations_text();
  const std::string enabled = store.enabled_text();

  const std::string refusal = "Error: the files of " + SAMPLE_ID +
                              "@2.0.0 are missing from the store (" + gone +
                              "); install that version again\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"enable", SAMPLE_ID, "2.0.0"},
        {"enable", SAMPLE_ID},
        {"rollback", SAMPLE_ID}}) {
    // Two of the cases start with "enable"; the one that names a version has three arguments.
    SCOPED_TRACE(args.size() == 3 ? "enable VERSION" : args[0]);
    expect_failure(zelkon(args), refusal);
    EXPECT_EQ(store.installations_text(), installations);
    EXPECT_EQ(store.enabled_text(), enabled);
  }

  // The outcome of this run is not checked here, only that the registry still has one record of
  // 2.0.0 afterwards.
  zelkon({"install", sources["2.0.0"]});
  int records = 0;
  const Json installed = store.installations();
  for (const Json& record : installed[SAMPLE_ID]["versions"]) {
    records += record["version"] == "2.0.0";
  }
  EXPECT_EQ(records, 1) << store.installations_text();
}

TEST(Queries, SearchAndInfoPrintManifests) {
  Zelkon zelkon;
  const TestStore& store = zelkon.store;
  store.add_version("org.clock", "1.0.0", {{"name", "Clock"}, {"description", "ΩΡΟΛΟΓΙΟ ΤΟΙΧΟΣ"}});
  // A description that is not a string must not upset the search, and info has to give it back as
  // the number it is.
  store.add_version("org.note", "1.0.0", {{"name", "Note"}, {"description", 3}});
  // A staging directory beside the versions is not a version: info must still count one.
  write_file(store.paths.plugins_dir + "/org.note/.staging-abcdef/junk", "");

  expect_output(zelkon({"search", "CLOCK"}),
                "[{\"description\":\"ΩΡΟΛΟΓΙΟ ΤΟΙΧΟΣ\",\"id\":\"org.clock\","
                "\"name\":\"Clock\",\"version\":\"1.0.0\"}]\n");
  // The capital sigma that ends the word lowers to the final form ς, so this query matches and the
  // next one, spelled with σ, finds nothing.
  EXPECT_NE(zelkon({"search", "τοιχος"}).out.find("\"id\":\"org.clock\""), std::string::npos);
  expect_output(zelkon({"search", "τοιχοσ"}), "[]\n");

  auto note = zelkon({"info", "org.note", "--json"});
  EXPECT_EQ(note.status, 0) << note.err;
  auto doc = parse_json(note.out);
  ASSERT_TRUE(doc) << note.out;
  EXPECT_EQ((*doc)["active"], nullptr);
  EXPECT_EQ((*doc)["description"], 3);
  ASSERT_EQ((*doc)["versions"].size(), 1u);
  EXPECT_EQ((*doc)["versions"][0]["runtime"]["entry"], "main.qml");
  // Members are sorted by name and indented by two spaces, hence "active" first and "enabled"
  // right before "id".
  EXPECT_TRUE(note.out.starts_with("{\n  \"active\": null,\n  \"author\": "));
  EXPECT_NE(note.out.find("\n  \"enabled\": null,\n  \"id\": \"org.note\",\n"),
            std::string::npos);

  // Joined to the plugins directory, "../.." would climb out of it and an empty id would name the
  // directory itself. Both are answered like an unknown id.
  expect_failure(zelkon({"info", "../.."}), "Error: widget is not installed: ../..\n");
  expect_failure(zelkon({"info", ""}), "Error: widget is not installed: \n");
  expect_failure(zelkon({"info", "org.none"}), "Error: widget is not installed: org.none\n");
}

}  // namespace
}  // namespace zelkon::testing
