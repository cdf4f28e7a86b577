/*
 * Pins how a registry file is read into a document and written back. The reading tests go through
 * read_document and cover a missing file, malformed text, the nesting limit, duplicate keys and
 * unreadable files, checking both the error that names the file and the cause beneath it. The
 * writing tests compare the exact bytes on disk, and check that a temporary file beside the target
 * is gone after success and that a failed write leaves the old content.
 */
#include "store/registry/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace zelkon {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::write_file;

// The whole document of the file at `path`.
Result<Json> read_document(const std::string& path) {
  // An error from read is passed on unchanged, cause included, so the tests below can check it.
  // The registry is moved from because it is not needed once its document is taken out.
  auto registry = Registry::read(path);
  if (!registry) return fail(registry.error());
  return std::move(*registry).document();
}

TEST(ReadRegistry, MissingFileIsAnEmptyObject) {
  TempDir dir;
  auto value = read_document(dir / "installations.json");
  ASSERT_TRUE(value) << value.error().message;
  EXPECT_EQ(*value, Json::object());
}

// Each message is matched by its start only, since the wording after it belongs to the reader.
// Columns count from 1, and a tab is one column: three spaces, a tab and a space put the end of
// the text at column 6. The s suffix keeps the NUL bytes, where a plain literal would end at the
// first one.
TEST(ReadRegistry, RefusesTextThatIsNotExactlyOneValue) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    const char* message_start;
  } cases[] = {
      {"", "parse error at line 1, column 1: "},
      {"\n", "parse error at line 2, column 1: "},
      {"   \t ", "parse error at line 1, column 6: "},
      {"{} {}", "parse error at line 1, column 4: "},
      {"\xEF\xBB\xBF{}", "parse error at line 1, column 1: unexpected byte-order mark"},
      {"{\"a\":\n  [1,}", "parse error at line 2, column 6: "},
      // The reader once took a NUL byte for the end of the text.
      {"{}\0garbage"s,
       "parse error at line 1, column 3: syntax error while parsing value - "
       "unexpected character U+0000 (NUL)"},
      {"{\"a\": 1}\n\0"s, "parse error at line 2, column 1: "},
      {"[1,\0]"s, "parse error at line 1, column 4: syntax error while parsing "
                  "value - unexpected character U+0000 (NUL)"},
      {"[\"a\0\"]"s, "parse error at line 1, column 4: "},
      {"{] \0"s, "parse error at line 1, column 2: syntax error while parsing "
                 "object key"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    write_file(dir / "r.json", c.text);
    auto value = read_document(dir / "r.json");
    // Dumped as a JSON string so that NUL and other control bytes show up escaped in the failure
    // output.
    ASSERT_FALSE(value) << Json(c.text).dump();
    // The file is named; the reader's message, with its place, is the cause.
    EXPECT_EQ(value.error().message, dir / "r.json is not valid JSON");
    ASSERT_TRUE(value.error().cause);
    const std::string& reader = value.error().cause->message;
    EXPECT_TRUE(reader.starts_with(c.message_start)) << reader;
    // The JSON library starts its exception texts with a tag containing this name; it must not
    // reach the user.
    EXPECT_EQ(reader.find("json.exception"), std::string::npos);
  }
}

// The limit is inclusive: 128 open brackets are read, and the 129th is refused at its own place,
// column 129.
TEST(ReadRegistry, NestingLimitIs128Levels) {
  TempDir dir;
  write_file(dir / "ok.json", std::string(128, '[') + std::string(128, ']'));
  write_file(dir / "deep.json", std::string(129, '[') + std::string(129, ']'));
  EXPECT_TRUE(read_document(dir / "ok.json"));
  auto deep = read_document(dir / "deep.json");
  ASSERT_FALSE(deep);
  EXPECT_EQ(format_report(deep.error()),
            "Error: " + dir / "deep.json is not valid JSON\n\nCaused by:\n"
            "    parse error at line 1, column 129: recursion limit exceeded\n");
}

TEST(ReadRegistry, LaterDuplicateKeyWinsAndAnyTopLevelTypeIsReturned) {
  TempDir dir;
  write_file(dir / "a.json", R"({"k": 1, "k": {"n": 2}})");
  write_file(dir / "b.json", R"([1, "two"])");
  // The outer parentheses are needed because the macro would otherwise split its arguments at the
  // commas inside the braces.
  EXPECT_EQ(*read_document(dir / "a.json"), (Json{{"k", {{"n", 2}}}}));
  EXPECT_EQ(*read_document(dir / "b.json"), (Json{1, "two"}));
}

TEST(ReadRegistry, UnreadableFilesAreSystemErrors) {
  TempDir dir;
  std::filesystem::create_directory(dir / "d.json");
  auto directory = read_document(dir / "d.json");
  ASSERT_FALSE(directory);
  // Named, since the system's own text names no file.
  EXPECT_EQ(directory.error().message, "cannot read " + dir / "d.json");
  ASSERT_TRUE(directory.error().cause);
  EXPECT_EQ(directory.error().cause->message, "Is a directory (os error 21)");

  // Not UTF-8, in any form, the registry's own included.
  for (const char* text : {"{\"a\": \"\xE9\"}", "{\n  \"a\": \"\xE9\"\n}\n"}) {
    // Read directly rather than through read_document, to show that the bad byte is already
    // refused by read and not only when the document is asked for.
    const std::string path = dir / "latin1.json";
    write_file(path, text);
    auto read = Registry::read(path);
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(format_report(read.error()), "Error: " + path +
                                               " is not valid JSON\n\nCaused by:\n"
                                               "    stream did not contain valid UTF-8\n")
        << text;
  }
}

TEST(WriteRegistry, WritesTheRegistryTextForm) {
  TempDir dir;
  const std::string path = dir / "installations.json";
  Json doc = {{"a.z", {{"active", "1.0.0"},
                       {"versions", {{{"sha256", "ab"}, {"version", "1.0.0"}}}}}}};
  // The expected text shows the form: two spaces for each level, one element or member to a line,
  // and a newline at the end.
  ASSERT_TRUE(Registry::of(doc).write(path));
  EXPECT_EQ(read_file(path),
            "{\n"
            "  \"a.z\": {\n"
            "    \"active\": \"1.0.0\",\n"
            "    \"versions\": [\n"
            "      {\n"
            "        \"sha256\": \"ab\",\n"
            "        \"version\": \"1.0.0\"\n"
            "      }\n"
            "    ]\n"
            "  }\n"
            "}\n");
  // The temporary name is the target's with .json replaced by .tmp; a successful write must not
  // leave it behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "installations.tmp"));

  doc["a-z.x"] = {{"active", nullptr}, {"versions", Json::array()}, {"e", Json::object()}};
  ASSERT_TRUE(Registry::of(doc).write(path));
  const std::string text = read_file(path);
  // Keys are ordered by byte, and '-' (0x2D) comes before '.' (0x2E), so the member added later is
  // written first.
  EXPECT_LT(text.find("\"a-z.x\""), text.find("\"a.z\""));
  // Empty objects and arrays stay on one line. The comma follows "e" and not "versions" because
  // the inner keys are sorted as well.
  EXPECT_NE(text.find("\"e\": {},\n"), std::string::npos);
  EXPECT_NE(text.find("\"versions\": []\n"), std::string::npos);
}

TEST(WriteRegistry, EscapesOnlyWhatJsonRequires) {
  TempDir dir;
  const std::string path = dir / "enabled.json";
  ASSERT_TRUE(Registry::of(Json{{"k", "q\" b\\ /\b\t\n\f\r\x01\x1f é ✓"}}).write(path));
  EXPECT_EQ(read_file(path),
            "{\n  \"k\": \"q\\\" b\\\\ /\\b\\t\\n\\f\\r\\u0001\\u001f é ✓\"\n}\n");
}

TEST(WriteRegistry, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir / "enabled.json";
  write_file(path, "{\"old\": true}\n");
  // A directory where the temporary file must go makes the write fail.
  std::filesystem::create_directory(dir / "enabled.tmp");
  auto written = Registry::of(Json::object()).write(path);
  ASSERT_FALSE(written);
  // The error names the registry file, not the temporary one, and the cause gives the system's
  // reason.
  EXPECT_EQ(written.error().message, "cannot write " + path);
  ASSERT_TRUE(written.error().cause);
  EXPECT_EQ(written.error().cause->message, "Is a directory (os error 21)");
  EXPECT_EQ(read_file(path), "{\"old\": true}\n");
}

}  // namespace
}  // namespace zelkon
