/*
 * Tests info(), which describes one widget by joining three sources: the manifests in its version
 * directories, the active version from installations.json and the enabled version from
 * enabled.json. The directory decides whether a widget is installed at all; the registry files
 * only fill in their own members, which are null when nothing is found. A test lays out a
 * TestStore on disk, calls info() and compares the document or the error message.
 */
#include "commands/info.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "manifest/manifest.h"
#include "support/store.h"
#include "support/widget.h"

namespace zelkon {
namespace {

namespace stdfs = std::filesystem;
using testing::TestStore;
using testing::widget_entry;
using testing::write_file;

TEST(Info, DescribesTheFirstListedVersionWithEveryManifestWhole) {
  TestStore store;
  // The extra array member and the null license show that a manifest is passed on whole, not
  // reduced to known or non-null members.
  const std::string v1 = store.add_version(
      "a.b", "1.0.0", {{"name", "Old"}, {"note", {1, 2}}, {"license", nullptr}});
  const std::string v2 = store.add_version("a.b", "2.0.0", {{"name", "New"}});
  write_file(store.paths.installations_path,
             Json{{"a.b", widget_entry({"1.0.0", "2.0.0"}, "2.0.0")}}.dump());

  auto doc = info(store.paths, "a.b");
  ASSERT_TRUE(doc) << doc.error().message;
  // The listing decides which version comes first.
  std::vector<std::string> order;
  // The order of directory_iterator is unspecified, so the expected order is read from the same
  // directory instead of assuming that 1.0.0 comes first.
  for (const auto& e : stdfs::directory_iterator(store.paths.plugins_dir + "/a.b")) {
    order.push_back(e.path());
  }
  Json versions = Json::array();
  for (const std::string& dir : order) versions.push_back(*load_manifest(dir));
  const Json& first = versions[0];
  // Comparing the whole document also catches surplus members. Enabled is null because no
  // enabled.json was written, although 2.0.0 is active.
  EXPECT_EQ(*doc, (Json{{"active", "2.0.0"},
                        {"author", first["author"]},
                        {"description", first["description"]},
                        {"enabled", nullptr},
                        {"id", "a.b"},
                        {"license", first["license"]},
                        {"name", first["name"]},
                        {"versions", versions}}));
  EXPECT_EQ((*doc)["versions"].size(), 2u);
  // The expected versions come from load_manifest too, so a member lost there would be missing on
  // both sides; this looks for one directly.
  EXPECT_TRUE((*doc)["versions"][0].contains("runtime"));
}

TEST(Info, ActiveIsNullWhereverTheRegistryLookupFindsNothing) {
  // A registry of the wrong shape reads as no active version, not as an error. A value that is
  // found is passed on unchecked: 9.9.9 is reported though only 1.0.0 is installed, and the array
  // [1] stays an array.
  struct Case {
    const char* installations;  // null: no file
    Json active;
  } cases[] = {
      {nullptr, nullptr},
      {R"({})", nullptr},
      {R"([])", nullptr},
      {R"("a.b")", nullptr},
      {R"({"a.b":"1.0.0"})", nullptr},
      {R"({"a.b":{"versions":[]}})", nullptr},
      {R"({"a.b":{"active":null}})", nullptr},
      {R"({"a.b":{"active":"9.9.9"}})", "9.9.9"},
      {R"({"a.b":{"active":[1]}})", Json::array({1})},
  };
  for (const Case& c : cases) {
    // A fresh store for each case, so that the row without a file does not see the file of another
    // row.
    TestStore store;
    store.add_version("a.b", "1.0.0");
    if (c.installations) write_file(store.paths.installations_path, c.installations);
    auto doc = info(store.paths, "a.b");
    // A null pointer may be streamed here: GoogleTest prints it as (null).
    ASSERT_TRUE(doc) << c.installations << ": " << doc.error().message;
    EXPECT_EQ((*doc)["active"], c.active) << c.installations;
  }
}

// Only enabled.json knows whether the widget is enabled: "active" stays
// after a disable, "enabled" does not.
TEST(Info, EnabledIsTheVersionInTheEnabledSetOrNull) {
  // As with active, the version is not checked against the installed ones: 9.9.9 is reported as it
  // stands. An entry for x.y alone leaves a.b at null.
  struct Case {
    const char* enabled;  // null: no file
    Json expected;
  } cases[] = {
      {nullptr, nullptr},
      {R"({})", nullptr},
      {R"({"x.y":"1.0.0"})", nullptr},
      {R"([])", nullptr},
      {R"({"a.b":"1.0.0"})", "1.0.0"},
      {R"({"a.b":"9.9.9","x.y":"1.0.0"})", "9.9.9"},
      {"{\n  \"a.b\": \"1.0.0\"\n}\n", "1.0.0"},
  };
  for (const Case& c : cases) {
    TestStore store;
    store.add_version("a.b", "1.0.0");
    write_file(store.paths.installations_path,
               Json{{"a.b", widget_entry({"1.0.0"}, "1.0.0")}}.dump());
    if (c.enabled) write_file(store.paths.enabled_path, c.enabled);
    auto doc = info(store.paths, "a.b");
    ASSERT_TRUE(doc) << c.enabled << ": " << doc.error().message;
    EXPECT_EQ((*doc)["enabled"], c.expected) << c.enabled;
    // Holds in every row, so the contents of enabled.json have no influence on active.
    EXPECT_EQ((*doc)["active"], "1.0.0") << c.enabled;
  }
}

// The stray entry is a file, the staging directory has its manifest one level too deep, and the
// manifest of 2.0.0 is cut off. They are passed over without an error as long as one version
// loads.
TEST(Info, SkipsWhatIsNotALoadableVersionDirectory) {
  TestStore store;
  const std::string good = store.add_version("a.b", "1.0.0");
  write_file(store.paths.plugins_dir + "/a.b/stray", "x");
  write_file(store.paths.plugins_dir + "/a.b/.staging-Ab12Cd/payload/manifest.json", "{}");
  write_file(store.paths.plugins_dir + "/a.b/2.0.0/manifest.json", "{\"id\": ");
  auto doc = info(store.paths, "a.b");
  ASSERT_TRUE(doc) << doc.error().message;
  EXPECT_EQ((*doc)["versions"], Json::array({*load_manifest(good)}));
}

TEST(Info, Refusals) {
  TestStore store;
  // Version directories at the places that ids escaping the plugins
  // directory would reach.
  store.add_version("a.b", "1.0.0");
  testing::write_widget(store.dir / "escaped/1.0.0", testing::sample_manifest());
  // The id "../.." leads from the plugins directory to store.dir itself, where this directory
  // would pass for an installed version.
  testing::write_widget(store.dir / "1.0.0", testing::sample_manifest());
  write_file(store.paths.plugins_dir + "/c.d/1.0.0/manifest.json", "{");
  write_file(store.paths.plugins_dir + "/file.x", "");
  write_file(store.paths.installations_path,
             Json{{"e.f", widget_entry({"1.0.0"}, "1.0.0")}}.dump());
  // "a.b/" would resolve to an installed widget and is still refused. e.f has a registry entry but
  // no directory, so the entry alone does not count as installed. c.d has a directory whose only
  // manifest is broken, which gets a message of its own.
  struct Case {
    std::string id;
    std::string message;
  } cases[] = {
      {"", "widget is not installed: "},
      {".", "widget is not installed: ."},
      {"..", "widget is not installed: .."},
      {"../..", "widget is not installed: ../.."},
      {"../../escaped", "widget is not installed: ../../escaped"},
      {"a.b/", "widget is not installed: a.b/"},
      {"e.f", "widget is not installed: e.f"},
      {"file.x", "widget is not installed: file.x"},
      {"c.d", "no valid installed versions for: c.d"},
  };
  for (const Case& c : cases) {
    auto doc = info(store.paths, c.id);
    ASSERT_FALSE(doc) << c.id;
    EXPECT_EQ(doc.error().message, c.message);
  }
}

TEST(Info, AnUnreadableRegistryIsAnError) {
  TestStore store;
  store.add_version("a.b", "1.0.0");
  for (const std::string& path : {store.paths.installations_path, store.paths.enabled_path}) {
    write_file(path, "{");
    auto doc = info(store.paths, "a.b");
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().message, path + " is not valid JSON");
    ASSERT_TRUE(doc.error().cause);
    // The input is a lone brace, so the parser fails just after it, at column 2. Only the start of
    // its text is compared.
    EXPECT_TRUE(doc.error().cause->message.starts_with("parse error at line 1, column 2"))
        << doc.error().cause->message;
    // Without this the broken installations.json would still be there in the second round, and its
    // error could hide the one from enabled.json.
    std::filesystem::remove(path);
  }
}

}  // namespace
}  // namespace zelkon
