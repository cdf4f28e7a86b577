/*
 * Tests search(), which walks the widget directories and their version directories, loads each
 * manifest and returns a hit for every version whose id, name or description contains the query in
 * lower case. Hits keep the order of the directory listings, which the file system decides. Tests
 * that care only about which widgets match therefore go through hit_ids(), which sorts, while the
 * test of the order lists the directories itself.
 */
#include "commands/search.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/store.h"

namespace zelkon {
namespace {

namespace stdfs = std::filesystem;
using testing::TestStore;
using testing::write_file;

// The ids of the hits, sorted: listing order is the file system's.
std::vector<std::string> hit_ids(const Result<Json>& hits) {
  std::vector<std::string> ids;
  if (!hits) {
    // ADD_FAILURE can be used in a function that returns a value, which the ASSERT macros cannot.
    // It also fails a test that expects no hits, although the list returned is empty.
    ADD_FAILURE() << hits.error().message;
    return ids;
  }
  // dump() keeps the JSON quotes, so the expected ids are written with them, as in "\"a.b\"".
  for (const Json& hit : *hits) ids.push_back(hit["id"].dump());
  std::sort(ids.begin(), ids.end());
  return ids;
}

using Ids = std::vector<std::string>;

TEST(Search, MatchesIdNameOrDescriptionInEitherCase) {
  TestStore store;
  store.add_version("org.clock", "1.0.0", {{"name", "Desk"}, {"description", "d"}});
  store.add_version("org.desk", "1.0.0", {{"name", "Big CLOCK"}, {"description", "d"}});
  store.add_version("org.note", "1.0.0", {{"name", "Note"}, {"description", "A clock face"}});
  // Has the word only in author, license and an extra member, which are not searched, so it must
  // never turn up.
  store.add_version("org.other", "1.0.0",
                    {{"name", "Other"}, {"description", "d"}, {"author", "Clock"},
                     {"license", "clock"}, {"extra", "clock"}});
  const Ids all_three = {"\"org.clock\"", "\"org.desk\"", "\"org.note\""};
  for (const char* query : {"clock", "CLOCK", "Clock", "cLoCk", "lOC"}) {
    EXPECT_EQ(hit_ids(search(store.paths, query)), all_three) << query;
  }
  // The query is one phrase, not a list of words: org.clock contains "clock" but not "clock face".
  EXPECT_EQ(hit_ids(search(store.paths, "clock face")), Ids{"\"org.note\""});
  EXPECT_EQ(hit_ids(search(store.paths, "watch")), Ids{});
}

TEST(Search, AHitCopiesFourManifestMembersWhateverTheirTypes) {
  TestStore store;
  store.add_version("a.b", "1.0.0",
                    {{"name", 5}, {"description", nullptr}, {"author", "X"}});
  // An empty query is contained in any text and so matches every loadable version.
  auto all = search(store.paths, "");
  ASSERT_TRUE(all) << all.error().message;
  EXPECT_EQ(*all, (Json::array({{{"description", nullptr},
                                  {"id", "a.b"},
                                  {"name", 5},
                                  {"version", "1.0.0"}}})));
  // Fields that are not strings search as "".
  EXPECT_EQ(*search(store.paths, "5"), Json::array());
  // The null description must not match by way of its JSON spelling.
  EXPECT_EQ(*search(store.paths, "null"), Json::array());
  EXPECT_EQ(search(store.paths, "A.B")->size(), 1u);
}

TEST(Search, LowersQueryAndFieldsWithTheFullUnicodeMapping) {
  TestStore store;
  store.add_version("gr.road", "1.0.0", {{"name", "ΟΔΟΣ"}});
  store.add_version("gr.inner", "1.0.0", {{"name", "ΑΣΑ"}});
  store.add_version("tr.city", "1.0.0", {{"name", "İstanbul"}});
  // A capital sigma becomes ς at the end of a word and σ elsewhere, so ΟΔΟΣ is lowered to οδος and
  // ΑΣΑ to ασα. A small sigma in the query stays as typed, which is why οδοσ finds nothing. İ
  // becomes i followed by U+0307.
  struct Case {
    const char* query;
    Ids hits;
  } cases[] = {
      {"οδος", {"\"gr.road\""}},
      {"ΟΔΟΣ", {"\"gr.road\""}},
      {"δος", {"\"gr.road\""}},
      {"οδοσ", {}},
      {"σα", {"\"gr.inner\""}},
      {"ΣΑ", {"\"gr.inner\""}},
      {"ας", {}},
      {"ασ", {"\"gr.inner\""}},
      {"İSTANBUL", {"\"tr.city\""}},
      {"i\u0307st", {"\"tr.city\""}},
      // The dot above stays between i and s.
      {"istanbul", {}},
      {"stanbul", {"\"tr.city\""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hit_ids(search(store.paths, c.query)), c.hits) << c.query;
  }
}

TEST(Search, EveryMatchingVersionIsAHitWithoutSortingOrMerging) {
  TestStore store;
  store.add_version("a.b", "1.0.0", {{"name", "Clock"}});
  store.add_version("a.b", "2.0.0", {{"name", "Clock"}});
  store.add_version("a.b", "3.0.0", {{"name", "Timer"}});
  // With this many widgets the file system's order is unlikely to be the sorted one as well, so a
  // sort in search() would show.
  for (int i = 0; i < 20; ++i) {
    store.add_version("w" + std::to_string(i) + ".x", "1.0.0", {{"name", "Clock"}});
  }
  auto hits = search(store.paths, "clock");
  ASSERT_TRUE(hits) << hits.error().message;
  // Two versions of a.b and the 20 widgets from the loop; version 3.0.0 is named Timer and does
  // not match.
  EXPECT_EQ(hits->size(), 22u);

  // Hits follow the directory listings, widget by widget.
  Json expected = Json::array();
  for (const auto& widget : stdfs::directory_iterator(store.paths.plugins_dir)) {
    for (const auto& version : stdfs::directory_iterator(widget.path())) {
      const std::string name = version.path().filename();
      if (name == "3.0.0") continue;
      expected.push_back({{"id", widget.path().filename()}, {"version", name}});
    }
  }
  // Reduced to id and version, the members that can be told from directory names. Arrays compare
  // in order, so this checks the sequence too.
  Json got = Json::array();
  for (const Json& hit : *hits) got.push_back({{"id", hit["id"]}, {"version", hit["version"]}});
  EXPECT_EQ(got, expected);
}

TEST(Search, SkipsWhatIsNotALoadableVersionDirectory) {
  TestStore store;
  store.add_version("a.b", "1.0.0");
  write_file(store.paths.plugins_dir + "/stray.json", "{}");
  write_file(store.paths.plugins_dir + "/a.b/stray", "x");
  write_file(store.paths.plugins_dir + "/a.b/.staging-Ab12Cd/payload/manifest.json", "{}");
  write_file(store.paths.plugins_dir + "/a.b/2.0.0/manifest.json", "{\"id\": ");
  write_file(store.paths.plugins_dir + "/c.d/1.0.0/manifest.json", "[]");
  stdfs::create_directories(store.paths.plugins_dir + "/e.f");
  // A link to a file is skipped; a link to a widget directory is followed.
  stdfs::create_symlink(store.paths.plugins_dir + "/stray.json", store.paths.plugins_dir + "/g.h");
  store.add_version("i.j", "1.0.0");
  // The widget is built in place, moved out of the plugins directory and linked back, so its files
  // are reachable only through the link.
  stdfs::rename(store.paths.plugins_dir + "/i.j", store.dir / "i.j");
  stdfs::create_directory_symlink(store.dir / "i.j", store.paths.plugins_dir + "/i.j");

  // The empty query rules out a failed match as the reason for a missing id; what is absent was
  // skipped.
  EXPECT_EQ(hit_ids(search(store.paths, "")), (Ids{"\"a.b\"", "\"i.j\""}));
}

TEST(Search, AMissingPluginsDirectoryFindsNothing) {
  TestStore store;
  // remove() deletes only an empty directory, which the plugins directory still is at this point.
  stdfs::remove(store.paths.plugins_dir);
  auto hits = search(store.paths, "");
  ASSERT_TRUE(hits) << hits.error().message;
  EXPECT_EQ(*hits, Json::array());
}

TEST(Search, APluginsPathThatCannotBeListedIsAnError) {
  TestStore store;
  stdfs::remove(store.paths.plugins_dir);
  write_file(store.paths.plugins_dir, "not a directory");
  auto hits = search(store.paths, "");
  ASSERT_FALSE(hits);
  // Error 20 is ENOTDIR. Only a missing directory counts as an empty store; other listing errors
  // are passed on.
  EXPECT_EQ(hits.error().message, "Not a directory (os error 20)");
}

}  // namespace
}  // namespace zelkon
