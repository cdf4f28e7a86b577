/*
 * Tests remove_widget(), which takes a widget out of three places: its directory under the plugins
 * directory, its entry in installations.json and its member in enabled.json. The entry in
 * installations.json decides whether there is anything to remove. Both registry files are checked
 * first, then the files are moved out, and only then is the registry written, so a failure can
 * still be undone. The tests compare the registry files as text where they must show that a file
 * was not even rewritten.
 */
#include "commands/remove.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/store.h"

namespace zelkon {
namespace {

namespace stdfs = std::filesystem;
using testing::TestStore;
using testing::widget_entry;
using testing::write_file;

TEST(Remove, DeletesDirectoryEntryAndEnabledMemberInAnyActivationState) {
  // The outcome must not depend on the activation state, so the three rows share one set of
  // expectations.
  struct Case {
    const char* state;
    Json active;
    const char* enabled_before;  // null: no file
  } cases[] = {
      {"enabled", "1.0.0", R"({"a.b":"1.0.0"})"},
      {"disabled", "1.0.0", R"({})"},
      {"never enabled", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    TestStore store;
    store.add_version("a.b", "1.0.0");
    store.add_version("a.b", "2.0.0");
    write_file(store.paths.installations_path,
               Json{{"a.b", widget_entry({"1.0.0", "2.0.0"}, c.active)}}.dump());
    if (c.enabled_before) write_file(store.paths.enabled_path, c.enabled_before);

    auto doc = remove_widget(store.paths, "a.b");
    ASSERT_TRUE(doc) << c.state << ": " << doc.error().message;
    EXPECT_EQ(*doc, (Json{{"removed", "a.b"}}));
    EXPECT_FALSE(stdfs::exists(store.paths.plugins_dir + "/a.b")) << c.state;
    EXPECT_EQ(store.installations_text(), "{}\n");
    // Holds for the row without an enabled.json too: the text is an empty object whether or not
    // the file was there before.
    EXPECT_EQ(store.enabled_text(), "{}\n") << c.state;
  }
}

TEST(Remove, LeavesOtherWidgetsUntouched) {
  TestStore store;
  store.add_version("a.b", "1.0.0");
  const std::string kept = store.add_version("c.d", "1.0.0");
  // Kept in a variable so that the entry found afterwards is compared with the very value that was
  // written, active version included.
  const Json other = widget_entry({"1.0.0"}, "1.0.0");
  write_file(store.paths.installations_path,
             Json{{"a.b", widget_entry({"1.0.0"}, "1.0.0")}, {"c.d", other}}.dump());
  write_file(store.paths.enabled_path, R"({"a.b":"1.0.0","c.d":"1.0.0"})");

  ASSERT_TRUE(remove_widget(store.paths, "a.b"));
  EXPECT_EQ(store.installations(), (Json{{"c.d", other}}));
  EXPECT_EQ(store.enabled(), (Json{{"c.d", "1.0.0"}}));
  EXPECT_TRUE(stdfs::exists(kept + "/manifest.json"));
  EXPECT_TRUE(stdfs::exists(kept + "/main.qml"));
}

// Only the registry entry exists here. A missing directory is no error, so a widget whose files
// were deleted by hand can still be cleared from the registry.
TEST(Remove, AWidgetWhoseDirectoryIsAlreadyGoneIsStillRemoved) {
  TestStore store;
  write_file(store.paths.installations_path, Json{{"a.b", widget_entry({"1.0.0"})}}.dump());
  ASSERT_TRUE(remove_widget(store.paths, "a.b"));
  EXPECT_EQ(store.installations_text(), "{}\n");
  EXPECT_EQ(store.enabled_text(), "{}\n");
}

TEST(Remove, AnIdWithoutRegistryEntryChangesNothing) {
  // The reverse of a missing directory: the files are there but the entry is not, and the remove
  // is refused. A missing registry file means not installed, while one that holds an array or null
  // is an error about the file.
  struct Case {
    const char* installations;  // null: no file
    const char* message;
  } cases[] = {
      {nullptr, "widget is not installed: a.b"},
      {R"({"c.d":{"active":null,"versions":[]}})", "widget is not installed: a.b"},
      {R"(["a.b"])", "installations.json is not a JSON object"},
      {"null", "installations.json is not a JSON object"},
  };
  for (const Case& c : cases) {
    TestStore store;
    const std::string dir = store.add_version("a.b", "1.0.0");
    if (c.installations) write_file(store.paths.installations_path, c.installations);
    write_file(store.paths.enabled_path, R"({"a.b":"1.0.0"})");

    auto doc = remove_widget(store.paths, "a.b");
    ASSERT_FALSE(doc) << c.installations;
    EXPECT_EQ(doc.error().message, c.message);
    EXPECT_TRUE(stdfs::exists(dir + "/manifest.json"));
    if (c.installations) {
      // Compared as text, so even a rewrite with the same contents but other spacing or a final
      // line feed would show.
      EXPECT_EQ(store.installations_text(), c.installations);
    } else {
      // A refused remove must not create the registry file either.
      EXPECT_FALSE(stdfs::exists(store.paths.installations_path));
    }
    EXPECT_EQ(store.enabled_text(), R"({"a.b":"1.0.0"})");
  }
}

// A remove that cannot write installations.json leaves the store as it
// was: the widget's files, taken out first, go back where they were.
TEST(Remove, AFailedRegistryWritePutsTheWidgetBack) {
  TestStore store;
  const std::string one = store.add_version("a.b", "1.0.0");
  const std::string two = store.add_version("a.b", "2.0.0");
  // A nested file, to show that the whole tree comes back and not just the manifests.
  write_file(two + "/assets/img.svg", "<svg/>");
  // dump() adds no final line feed, while a successful remove writes one, so a rewritten file
  // would differ from this text.
  const std::string before = Json{{"a.b", widget_entry({"1.0.0", "2.0.0"}, "2.0.0")}}.dump();
  write_file(store.paths.installations_path, before);
  write_file(store.paths.enabled_path, R"({"a.b":"2.0.0"})");
  // A directory in the temporary file's place fails the write, even for
  // root.
  stdfs::create_directories(store.dir / "store/installations.tmp/x");
  // The member x keeps the blocking directory from being empty, so it cannot be cleared by a plain
  // rmdir or replaced by a rename.
  auto doc = remove_widget(store.paths, "a.b");
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().message, "cannot write " + store.paths.installations_path);
  ASSERT_TRUE(doc.error().cause);
  // 21 is EISDIR on Linux, from opening a directory for writing. The outer message names
  // installations.json itself, not the temporary file.
  EXPECT_EQ(doc.error().cause->message, "Is a directory (os error 21)");
  EXPECT_TRUE(stdfs::exists(one + "/manifest.json"));
  EXPECT_EQ(testing::read_file(two + "/assets/img.svg"), "<svg/>");
  EXPECT_EQ(store.installations_text(), before);
  EXPECT_EQ(store.enabled_text(), R"({"a.b":"2.0.0"})");
  // Putting the files back must leave no trash directory behind in the store.
  for (const auto& e : stdfs::directory_iterator(store.dir / "store")) {
    EXPECT_FALSE(e.path().filename().string().starts_with(".trash-")) << e.path();
  }
}

// Both registry files are read and checked before anything changes: an
// enabled.json that cannot be read stops the remove with the widget, its
// files and both files as they were.
TEST(Remove, AnUnreadableEnabledFileStopsItBeforeAnythingChanges) {
  // Text that does not parse is reported with the full path, JSON of the wrong type with the bare
  // file name.
  struct Case {
    const char* enabled;
    const char* message;
  } cases[] = {
      {"{", "{enabled} is not valid JSON"},
      {"[\"a.b\"]", "enabled.json is not a JSON object"},
  };
  for (const Case& c : cases) {
    TestStore store;
    const std::string dir = store.add_version("a.b", "1.0.0");
    const std::string before = Json{{"a.b", widget_entry({"1.0.0"})}}.dump();
    write_file(store.paths.installations_path, before);
    write_file(store.paths.enabled_path, c.enabled);
    auto doc = remove_widget(store.paths, "a.b");
    ASSERT_FALSE(doc) << c.enabled;
    std::string message = c.message;
    // The path is known only once the store exists, so the table holds a placeholder of 9
    // characters. The second row has none, and find() returns npos.
    if (const size_t at = message.find("{enabled}"); at != std::string::npos) {
      message.replace(at, 9, store.paths.enabled_path);
    }
    EXPECT_EQ(doc.error().message, message);
    EXPECT_TRUE(stdfs::exists(dir + "/manifest.json"));
    EXPECT_EQ(store.installations_text(), before);
    EXPECT_EQ(store.enabled_text(), c.enabled);
  }
}

// Ids that are not one path component would name the plugins directory or a
// place outside it; their registry entries go, their "directories" stay.
TEST(Remove, AnIdThatIsNotOnePathComponentDeletesNoDirectory) {
  // The remove succeeds for these ids, since each has a registry entry. Joined to the plugins
  // directory, "" and "." would name that directory, ".." the store, "../.." the folder above it
  // and "a.b/" the directory of another widget.
  for (const char* id : {"", ".", "..", "../..", "a/b", "/", "a.b/"}) {
    TestStore store;
    const std::string sibling = store.add_version("a.b", "1.0.0");
    write_file(store.dir / "outside/keep", "x");
    write_file(store.paths.installations_path,
               Json{{id, widget_entry({"1.0.0"})}, {"a.b", widget_entry({"1.0.0"})}}.dump());
    auto doc = remove_widget(store.paths, id);
    ASSERT_TRUE(doc) << id << ": " << doc.error().message;
    EXPECT_EQ(*doc, (Json{{"removed", id}}));
    EXPECT_TRUE(stdfs::exists(sibling + "/manifest.json")) << id;
    EXPECT_TRUE(stdfs::exists(store.dir / "outside/keep")) << id;
    // Checks the registry file itself, which would vanish along with the store if ".." were
    // deleted.
    EXPECT_TRUE(stdfs::exists(store.paths.installations_path)) << id;
    // Ids are compared exactly: removing "a.b/" leaves the entry of "a.b" in place.
    EXPECT_EQ(store.installations(), (Json{{"a.b", widget_entry({"1.0.0"})}})) << id;
  }
}

TEST(Remove, SymbolicLinksAreRemovedAsLinksAndTheirTargetsSurvive) {
  TestStore store;
  write_file(store.dir / "outside/dir/file", "dir file");
  write_file(store.dir / "outside/file", "file");
  write_file(store.dir / "outside/widget/1.0.0/manifest.json", "{}");
  // c.d's directory is itself a link; a.b holds links to a directory and a
  // file outside the store.
  const std::string version = store.add_version("a.b", "1.0.0");
  // Links are placed at three depths: inside a version directory, as a version directory and as
  // the widget's own directory. A removal that followed one of them would delete files outside the
  // store.
  stdfs::create_directory_symlink(store.dir / "outside/dir", version + "/linked-dir");
  stdfs::create_symlink(store.dir / "outside/file", version + "/linked-file");
  stdfs::create_directory_symlink(store.dir / "outside/dir", store.paths.plugins_dir + "/a.b/2.0.0");
  stdfs::create_directory_symlink(store.dir / "outside/widget", store.paths.plugins_dir + "/c.d");
  write_file(store.paths.installations_path,
             Json{{"a.b", widget_entry({"1.0.0"})}, {"c.d", widget_entry({"1.0.0"})}}.dump());

  ASSERT_TRUE(remove_widget(store.paths, "a.b"));
  ASSERT_TRUE(remove_widget(store.paths, "c.d"));
  // symlink_status looks at the link itself. A plain exists() follows links and would report a
  // link left dangling as gone.
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(store.paths.plugins_dir + "/a.b")));
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(store.paths.plugins_dir + "/c.d")));
  // Contents are read back, not just existence, so a target that was emptied would also be
  // noticed.
  EXPECT_EQ(testing::read_file(store.dir / "outside/dir/file"), "dir file");
  EXPECT_EQ(testing::read_file(store.dir / "outside/file"), "file");
  EXPECT_EQ(testing::read_file(store.dir / "outside/widget/1.0.0/manifest.json"), "{}");
}

}  // namespace
}  // namespace zelkon
