/*
 * Checks how signature files are parsed, how a parsed signature is verified against a key and a
 * file's digest, and how a widget claim is read from the signed comment. The inputs are files
 * under ZELKON_FIXTURES and copies of them with a line replaced, dropped or added. Refusals are
 * matched by a fragment of their message, so a case fails when the input is refused for another
 * reason.
 */
#include "trust/signature.h"

#include <gtest/gtest.h>

#include "support/signing.h"
#include "support/temp_dir.h"
#include "trust/minisign_text.h"
#include "trust/trusted_key.h"
#include "trust/verify.h"

namespace zelkon {
namespace {

using testing::read_file;

std::string minisign_fixture(const std::string& name) {
  return read_file(std::string(ZELKON_FIXTURES) + "/minisign/" + name);
}

// The lines of `text`, with line `index` (from 0) replaced by `line`.
std::string with_line(const std::string& text, size_t index, const std::string& line) {
  std::vector<std::string_view> lines = text_lines(text);
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    // An `index` past the last line replaces nothing, so the caller must name a line that exists.
    out += (i == index ? std::string_view(line) : lines[i]);
    out += '\n';
  }
  return out;
}

// The good signature has four lines, so dropping any one of them leaves three; that is why the
// four "missing" cases share one message.
std::string without_line(const std::string& text, size_t index) {
  std::vector<std::string_view> lines = text_lines(text);
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i != index) out += std::string(lines[i]) + "\n";
  }
  return out;
}

// Line 2 of a signature with the given bytes after the algorithm.
std::string signature_line(std::string_view algorithm, size_t rest = 72) {
  // Two algorithm bytes and 72 more make 74, which padded base64 writes as 100 characters. 73 and
  // 75 bytes also take 100, so the cases one byte short or long can be told apart only by their
  // decoded size.
  return testing::base64(std::string(algorithm) + std::string(rest, 'x'));
}

// What minisign 0.11 wrote verifies with its key over the file it signed.
TEST(SignatureParse, ReadsWhatMinisignWrote) {
  auto signature = parse_signature(minisign_fixture("signed.txt.minisig"));
  ASSERT_TRUE(signature) << signature.error().message;
  EXPECT_EQ(signature->trusted_comment,
            "timestamp:1765000000\tzelkon-widget:org.example.clock@1.2.0");
  auto key = parse_key_file(minisign_fixture("key.pub"), "key", "key.pub");
  ASSERT_TRUE(key) << key.error().message;
  EXPECT_EQ(signature->key_id, key->id);

  // Verification takes the digest of the signed file, not its bytes, so the file is hashed first.
  FileHash hash;
  hash.update(minisign_fixture("signed.txt"));
  const auto digest = hash.finish();
  EXPECT_TRUE(signature_verifies(*signature, *key, digest));
  // Another file, or another comment, fails.
  auto other = digest;
  // One flipped bit stands for a different file, while key and signature stay the same.
  other[0] ^= 1;
  EXPECT_FALSE(signature_verifies(*signature, *key, other));
  Signature edited = *signature;
  // The digest is the right one here, so the failure shows that the comment is covered by the
  // signature too.
  edited.trusted_comment += "x";
  EXPECT_FALSE(signature_verifies(edited, *key, digest));
}

TEST(SignatureParse, LegacyFormIsRefusedWithTheWayOut) {
  auto legacy = parse_signature(minisign_fixture("legacy.minisig"));
  ASSERT_FALSE(legacy);
  // The refusal has to tell the user what to do next, so the test looks for the advice itself.
  EXPECT_NE(legacy.error().message.find("sign the archive again without -l"), std::string::npos)
      << legacy.error().message;
}

TEST(SignatureParse, RefusesWhatIsNotASignature) {
  const std::string good = minisign_fixture("signed.txt.minisig");
  const struct {
    const char* name;
    // Each text should break one rule only. The "Ed" and "EX" lines have the full 74 bytes, so the
    // algorithm is what refuses them; "\xc2\x9b" is valid UTF-8 for a control character, while
    // "\xff" is not UTF-8 at all; and the blank lines of the last case would be accepted if they
    // were fewer.
    std::string text;
    const char* says;
  } cases[] = {
      {"empty", "", "ends after 0 lines"},
      {"line 1 missing", without_line(good, 0), "ends after 3 lines"},
      {"line 2 missing", without_line(good, 1), "ends after 3 lines"},
      {"line 3 missing", without_line(good, 2), "ends after 3 lines"},
      {"line 4 missing", without_line(good, 3), "ends after 3 lines"},
      {"line 1 mis-prefixed", with_line(good, 0, "untrusted comment:x"), "line 1 does not start"},
      {"line 3 mis-prefixed", with_line(good, 2, "Trusted comment: x"), "line 3 does not start"},
      {"a fifth line", good + "more\n", "line 5 follows"},
      {"line 2 one byte short", with_line(good, 1, signature_line("ED", 71)), "line 2 is not"},
      {"line 2 one byte long", with_line(good, 1, signature_line("ED", 73)), "line 2 is not"},
      {"line 2 not base64", with_line(good, 1, std::string(100, '*')), "line 2 is not"},
      {"line 2 unpadded",
       with_line(good, 1, std::string(text_lines(good)[1]).substr(0, 99) + "A"), "line 2 is not"},
      {"line 4 short", with_line(good, 3, testing::base64(std::string(63, 'x'))), "line 4 is not"},
      {"line 4 long", with_line(good, 3, testing::base64(std::string(65, 'x'))), "line 4 is not"},
      {"legacy", with_line(good, 1, signature_line("Ed")), "legacy signature"},
      {"unknown algorithm", with_line(good, 1, signature_line("EX")), "\"EX\" is unknown"},
      {"unknown algorithm, unprintable", with_line(good, 1, signature_line("\x1b[")),
       "\"\\x1b[\" is unknown"},
      {"long comment",
       with_line(good, 2, "trusted comment: " + std::string(TRUSTED_COMMENT_LIMIT + 1, 'a')),
       "longer than 4077 bytes"},
      {"escape in comment", with_line(good, 2, "trusted comment: a\x1b]0;x"),
       "control character"},
      {"C1 control in comment", with_line(good, 2, "trusted comment: a\xc2\x9b"),
       "control character"},
      {"comment not UTF-8", with_line(good, 2, "trusted comment: a\xff"), "not UTF-8"},
      {"over 16 KiB", good + std::string(SIGNATURE_FILE_LIMIT, '\n'), "larger than 16 KiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_signature(c.text);
    // An ASSERT, because error() may be read only when parsing failed; it ends the whole test, not
    // just this case.
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().message.find(c.says), std::string::npos) << parsed.error().message;
  }
}

TEST(SignatureParse, AcceptsCrlfTrailingBlankLinesAndTheLongestComment) {
  const std::string good = minisign_fixture("signed.txt.minisig");
  std::string crlf;
  for (std::string_view line : text_lines(good)) crlf += std::string(line) + "\r\n";
  const std::string longest =
      with_line(good, 2, "trusted comment: " + std::string(TRUSTED_COMMENT_LIMIT, 'a'));
  for (const std::string& text : {crlf, good + "\n\n", longest}) {
    auto parsed = parse_signature(text);
    ASSERT_TRUE(parsed) << parsed.error().message;
  }
  // The carriage return is no part of the comment, which minisign signed.
  EXPECT_EQ(parse_signature(crlf)->trusted_comment,
            "timestamp:1765000000\tzelkon-widget:org.example.clock@1.2.0");
}

TEST(WidgetClaim, FieldIsFoundBetweenTabs) {
  // There are three outcomes: an error, success without a claim, and success with one. A comment
  // lacking the field is no error, but a field without an id or a version is, and so is a second
  // field even when it repeats the first.
  const struct {
    std::string comment;
    std::optional<std::pair<std::string, std::string>> claim;
    bool error;
  } cases[] = {
      {"zelkon-widget:org.example.clock@1.2.0", {{"org.example.clock", "1.2.0"}}, false},
      {"timestamp:1\tzelkon-widget:a.b@1.0.0-rc.1\tfile:x.zip", {{"a.b", "1.0.0-rc.1"}}, false},
      {"timestamp:1\tfile:clock.zip\thashed", std::nullopt, false},
      {"see zelkon-widget:a.b@1.0.0", std::nullopt, false},  // not a field of its own
      {"zelkon-widget:a.b", std::nullopt, true},
      {"zelkon-widget:@1.0.0", std::nullopt, true},
      {"zelkon-widget:a.b@", std::nullopt, true},
      {"zelkon-widget:a.b@1.0.0\tzelkon-widget:a.b@1.0.0", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    auto claim = widget_claim(c.comment);
    // The outer has_value tells success from error; the inner one, below, tells whether a claim
    // was found.
    ASSERT_EQ(claim.has_value(), !c.error);
    if (c.error) continue;
    ASSERT_EQ(claim->has_value(), c.claim.has_value());
    if (c.claim) {
      EXPECT_EQ((*claim)->id, c.claim->first);
      EXPECT_EQ((*claim)->version, c.claim->second);
    }
  }
}

}  // namespace
}  // namespace zelkon
