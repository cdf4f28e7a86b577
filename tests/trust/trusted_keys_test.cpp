/*
 * Checks how the key folder is loaded and how a key's limits on widget ids and dates are applied.
 * Most tests write files below a temporary "config" directory, load it, and look at the keys or at
 * the message that refusal() returns. Tests that change the folder in steps undo the previous step
 * first, so that each refusal has a single cause.
 */
#include "trust/trusted_keys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/signing.h"
#include "support/temp_dir.h"

namespace zelkon {
namespace {

using testing::TempDir;
using testing::write_file;
namespace sfs = std::filesystem;

class TrustedKeysTest : public ::testing::Test {
 protected:
  std::string keys_dir() const { return temp / "config/trusted-keys"; }

  // A key file NAME.pub holding `key` and then `extra`.
  std::string add_key(const std::string& name, const testing::TestKey& key,
                      const std::string& extra = "") {
    const std::string path = keys_dir() + "/" + name + ".pub";
    // write_file creates the folder when it is missing and replaces an older file of the same
    // name, so loops can call add_key again with "acme" and still have one key.
    write_file(path, key.public_file() + extra);
    return path;
  }

  // The message of a load that must fail.
  std::string refusal() {
    // The loader is given the parent directory and finds "trusted-keys" in it by itself.
    auto loaded = load_trusted_keys(temp / "config");
    if (loaded) {
      ADD_FAILURE() << "the keys loaded";
      return "";
    }
    std::string text = loaded.error().message;
    // The cause comes after the outer message, so a search covers both while a comparison from the
    // start sees the outer one first.
    if (loaded.error().cause) text += " / " + loaded.error().cause->message;
    return text;
  }

  // gtest builds a new fixture for each test, so neither files nor the key carry over from one to
  // the next.
  TempDir temp;
  testing::TestKey key = testing::make_key();
};

TEST_F(TrustedKeysTest, NoFolderTurnsCheckingOffAndAnEmptyOneOn) {
  auto none = load_trusted_keys(temp / "config");
  ASSERT_TRUE(none);
  // Loading succeeds but yields no key set, which differs from the set with no keys that an empty
  // folder yields below.
  EXPECT_FALSE(*none);

  sfs::create_directories(keys_dir());
  auto empty = load_trusted_keys(temp / "config");
  ASSERT_TRUE(empty);
  ASSERT_TRUE(*empty);
  EXPECT_TRUE((*empty)->keys.empty());
}

TEST_F(TrustedKeysTest, ReadsKeysAndTheirLimitsAndLeavesOtherFilesAlone) {
  // The extra text mixes in a blank line, a comment, a CRLF ending and spaces around a limit, none
  // of which may reach the parsed values.
  add_key("acme", key, "\n# the publisher of the clock\nids org.acme. org.other.clock\r\n"
                       "  valid-before 2031-02-03  \n");
  // Neither this nor the next file would parse as a key, so a successful load shows that names not
  // ending in ".pub" are skipped.
  write_file(keys_dir() + "/README", "not a key");
  write_file(keys_dir() + "/acme.pub~", "an editor's copy");
  auto loaded = load_trusted_keys(temp / "config");
  ASSERT_TRUE(loaded) << loaded.error().message;
  ASSERT_EQ((*loaded)->keys.size(), 1u);
  const TrustedKey& k = (*loaded)->keys[0];
  EXPECT_EQ(k.name, "acme");
  EXPECT_EQ(k.id, key.id);
  EXPECT_EQ(k.public_key, key.public_key);
  EXPECT_EQ(k.ids, (std::vector<std::string>{"org.acme.", "org.other.clock"}));
  EXPECT_EQ(k.valid_before, "2031-02-03");
  // The date is 22313 days after 1970-01-01, and 22313 * 86400 = 1927843200.
  EXPECT_EQ(k.expires, 1927843200);  // 2031-02-03T00:00:00Z
  // Comparing addresses shows that find returns the loaded key itself, not a copy.
  EXPECT_EQ((*loaded)->find(key.id), &k);
  EXPECT_EQ((*loaded)->find(testing::make_key().id), nullptr);
}

TEST_F(TrustedKeysTest, ExpiresAtMidnightUtcOfItsDay) {
  const struct {
    const char* day;
    // The dates reach beyond 32-bit seconds on one side and before 1970 on the other, where the
    // time is negative.
    time_t midnight;
  } cases[] = {{"2000-01-01", 946684800}, {"2999-12-31", 32503593600}, {"1969-12-31", -86400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    add_key("acme", key, std::string("valid-before ") + c.day + "\n");
    auto loaded = load_trusted_keys(temp / "config");
    ASSERT_TRUE(loaded);
    const TrustedKey& k = (*loaded)->keys[0];
    // The limit is exclusive: the key still holds in the last second of the day before and has
    // expired at midnight itself.
    EXPECT_FALSE(key_expired(k, c.midnight - 1));
    EXPECT_TRUE(key_expired(k, c.midnight));
  }
}

TEST_F(TrustedKeysTest, IdsMatchWholeOrByPrefixEndingInADot) {
  TrustedKey k;
  // A key without an ids list may sign for any widget.
  EXPECT_TRUE(key_allows(k, "any.widget.at.all"));
  // Only the entry with a final dot is a prefix; the other must equal the whole id, so neither
  // "com.example.clock2" nor "com.example.clock.x" passes.
  k.ids = {"org.acme.", "com.example.clock"};
  const struct {
    const char* id;
    bool allowed;
  } cases[] = {
      {"org.acme.clock", true},
      {"org.acme.tools.clock", true},
      {"org.acmeclock", false},  // the prefix ends in a dot for a reason
      {"org.acme", false},
      {"com.example.clock", true},
      {"com.example.clock2", false},
      {"com.example.clock.x", false},
      {"com.example", false},
  };
  for (const auto& c : cases) EXPECT_EQ(key_allows(k, c.id), c.allowed) << c.id;
}

TEST_F(TrustedKeysTest, UnknownAndMalformedLinesNameTheFileAndLine) {
  const struct {
    std::string text;
    const char* says;
  } cases[] = {
      {"", "line 1 does not start"},
      {"comment: x\n" + testing::base64(std::string(42, 'E')) + "\n", "line 1 does not start"},
      {"untrusted comment: x\n", "line 2, the key itself, is missing"},
      {"untrusted comment: x\n" + testing::base64(std::string(41, 'E')) + "\n",
       "line 2 is not the base64"},
      {"untrusted comment: x\n" + testing::base64("EX" + std::string(40, 'k')) + "\n",
       "not an Ed25519 key"},
      {key.public_file() + "trust everything\n", "line 3: \"trust everything\" is not"},
      {key.public_file() + "\n\nid org.acme.\n", "line 5: \"id org.acme.\" is not"},
      {key.public_file() + "ids\n", "line 3: \"ids\" names no id"},
      {key.public_file() + "ids org.acme.*\n", "with a final dot"},
      {key.public_file() + "valid-before 2030-02-30\n", "takes one date"},
      {key.public_file() + "valid-before 2030-2-3\n", "takes one date"},
      {key.public_file() + "valid-before 2030-02-03 12:00\n", "takes one date"},
      {key.public_file() + "valid-before 2030-02-03\nvalid-before 2031-02-03\n",
       "line 4: a second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write_file(keys_dir() + "/acme.pub", c.text);
    const std::string message = refusal();
    // The path and the detail are searched separately, since either may stand in the outer message
    // or in its cause.
    EXPECT_NE(message.find("trusted key " + keys_dir() + "/acme.pub"), std::string::npos)
        << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
  }
}

TEST_F(TrustedKeysTest, TwoFilesWithOneKeyIdAreRefused) {
  add_key("a", key);
  testing::TestKey twin = testing::make_key();
  // The twin keeps its own public key, so the clash is over the id alone. The id is copied before
  // add_key writes the file.
  twin.id = key.id;
  add_key("b", twin);
  EXPECT_EQ(refusal(), keys_dir() + "/a.pub and " + keys_dir() + "/b.pub hold the same key id " +
                           key.id_text() + ": keep one of them");
}

// Root passes every permission check, so owners are changed, not modes
// alone: each case must be refused for its owner or mode bits.
TEST_F(TrustedKeysTest, LinksOtherOwnersAndWritableModesAreRefused) {
  const struct {
    const char* name;
    std::function<void(const std::string& dir, const std::string& file)> make;
    std::string says;  // after the path
  } cases[] = {
      {"folder 0777", [](auto& dir, auto&) { sfs::permissions(dir, sfs::perms(0777)); },
       " may be written by other users (mode 0777)"},
      {"folder group-writable", [](auto& dir, auto&) { sfs::permissions(dir, sfs::perms(0775)); },
       " may be written by other users (mode 0775)"},
      {"key 0666", [](auto&, auto& file) { sfs::permissions(file, sfs::perms(0666)); },
       " may be written by other users (mode 0666)"},
      {"key group-writable", [](auto&, auto& file) { sfs::permissions(file, sfs::perms(0620)); },
       " may be written by other users (mode 0620)"},
      {"folder of another user", [](auto& dir, auto&) { ASSERT_EQ(::chown(dir.c_str(), 4242, -1), 0); },
       " belongs to another user (uid 4242)"},
      {"key of another user", [](auto&, auto& file) { ASSERT_EQ(::chown(file.c_str(), 4242, -1), 0); },
       " belongs to another user (uid 4242)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting afresh drops the mode or owner that the previous case set.
    sfs::remove_all(keys_dir());
    const std::string file = add_key("acme", key);
    // Modes are set outright because the umask decides what creation gives: with 002 the folder
    // would be 0775, which a case here expects to be refused.
    sfs::permissions(keys_dir(), sfs::perms(0755));
    sfs::permissions(file, sfs::perms(0644));
    // Only root can give a file to another user, so other accounts skip the owner cases.
    if (::geteuid() != 0 && std::string(c.name).find("another") != std::string::npos) continue;
    // The untouched folder must load, so that the refusal below comes from the one change made.
    ASSERT_TRUE(load_trusted_keys(temp / "config"));
    c.make(keys_dir(), file);
    const std::string message = refusal();
    // The case's name decides which path the message must begin with, so a new case has to start
    // with "folder" when the folder is at fault.
    const std::string& named = std::string(c.name).starts_with("folder") ? keys_dir() : file;
    EXPECT_EQ(message.substr(0, named.size() + c.says.size()), named + c.says) << message;
  }
}

TEST_F(TrustedKeysTest, LinksAreNotFollowed) {
  add_key("real", key);
  // The moved folder still holds a well-formed key, so the link leads to something that could be
  // read if it were followed.
  sfs::rename(keys_dir(), temp / "elsewhere");
  sfs::create_directory_symlink(temp / "elsewhere", keys_dir());
  // 22 is the length of " is a symbolic link: t", the part of the message after the path.
  EXPECT_EQ(refusal().substr(0, keys_dir().size() + 22), keys_dir() + " is a symbolic link: t");

  // This removes the link and not its target, so real.pub is still there for the next step to link
  // to.
  sfs::remove(keys_dir());
  sfs::create_directories(keys_dir());
  sfs::create_symlink(temp / "elsewhere/real.pub", keys_dir() + "/linked.pub");
  EXPECT_NE(refusal().find(keys_dir() + "/linked.pub is a symbolic link"), std::string::npos);

  // Without this the link could be refused first and hide the directory named like a key file.
  sfs::remove(keys_dir() + "/linked.pub");
  sfs::create_directory(keys_dir() + "/dir.pub");
  EXPECT_NE(refusal().find("dir.pub is not a regular file"), std::string::npos);

  // The folder still contains dir.pub, so it takes remove_all to free the path for a plain file.
  sfs::remove_all(keys_dir());
  write_file(keys_dir(), "a file where the folder goes");
  EXPECT_NE(refusal().find(" is not a directory"), std::string::npos);
}

}  // namespace
}  // namespace zelkon
