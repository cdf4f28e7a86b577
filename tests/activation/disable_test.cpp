/*
 * Runs disable() on a fresh TestStore for each case and compares the exact text it leaves behind.
 * Withdrawing an id rewrites the enabled file even when the id was not in it, the registry keeps
 * its "active" version, and an enabled file that is no JSON object or does not parse is refused
 * with its bytes intact.
 */
#include "activation/disable.h"

#include <gtest/gtest.h>

#include "activation/enable.h"
#include "support/store.h"

namespace zelkon {
namespace {

using testing::TestStore;
using testing::widget_entry;
using testing::write_file;

TEST(Disable, WithNothingToWithdrawStillWritesTheFile) {
  struct Case {
    const char* enabled_before;  // null: no file
    const char* enabled_after;
  } cases[] = {
      {nullptr, "{}\n"},
      {"{}", "{}\n"},
      {"null", "{}\n"},
      {R"({"c.d":"1.0.0"})", "{\n  \"c.d\": \"1.0.0\"\n}\n"},
      {R"({"a.b":"1.0.0","c.d":"2.0.0"})", "{\n  \"c.d\": \"2.0.0\"\n}\n"},
  };
  for (const Case& c : cases) {
    TestStore store;
    // A missing file, an empty object and a JSON null must all end as the same empty object.
    if (c.enabled_before) write_file(store.paths.enabled_path, c.enabled_before);
    auto doc = disable(store.paths, "a.b");
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(*doc, (Json{{"disabled", "a.b"}}));
    EXPECT_EQ(store.enabled_text(), c.enabled_after);
  }
}

TEST(Disable, KeepsTheActiveVersionInTheRegistry) {
  TestStore store;
  write_file(store.paths.installations_path,
             Json{{"a.b", widget_entry({"1.0.0", "2.0.0"})}}.dump());
  store.make_version_dirs();
  ASSERT_TRUE(enable(store.paths, "a.b", "1.0.0"));
  const std::string installations = store.installations_text();
  ASSERT_TRUE(disable(store.paths, "a.b"));
  // Compared as text and not as parsed JSON, so a rewrite that changed nothing but the layout
  // would fail too.
  EXPECT_EQ(store.installations_text(), installations);
  EXPECT_EQ(store.installations()["a.b"]["active"], "1.0.0");
  EXPECT_EQ(store.enabled_text(), "{}\n");
}

TEST(Disable, AnEnabledFileOfAnotherShapeIsRefusedUnchanged) {
  struct Case {
    const char* text;
    const char* message_start;
  } cases[] = {
      {"[]", "enabled.json is not a JSON object"},
      {"\"a.b\"", "enabled.json is not a JSON object"},
      {"3", "enabled.json is not a JSON object"},
      {"{", "parse error at line 1, column 2: "},
  };
  for (const Case& c : cases) {
    TestStore store;
    write_file(store.paths.enabled_path, c.text);
    auto doc = disable(store.paths, "a.b");
    ASSERT_FALSE(doc) << c.text;
    // Text that does not parse is reported under the file's name, the
    // reader's message beneath.
    const Error& error = doc.error();
    if (error.cause) {
      EXPECT_EQ(error.message, store.paths.enabled_path + " is not valid JSON");
    }
    // Takes the cause's message where there is one, so a single check serves both the parse
    // failure of "{" and the refusal of a wrong shape such as "[]".
    const std::string& reported = error.cause ? error.cause->message : error.message;
    EXPECT_TRUE(reported.starts_with(c.message_start)) << reported;
    EXPECT_EQ(store.enabled_text(), c.text);
  }
}

}  // namespace
}  // namespace zelkon
