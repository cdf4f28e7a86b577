// Installs while the user trusts publishers' keys: what a signature must be
// for the install to go ahead, what --allow-unsigned admits, and what a
// store without trusted keys never notices.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/run.h"
#include "support/signing.h"
#include "support/snapshot.h"
#include "support/temp_dir.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

namespace sfs = std::filesystem;

const std::string HINT = " (--allow-unsigned installs it anyway)\n";

class SignedInstall : public ::testing::Test {
 protected:
  SignedInstall() {
    write_widget(dir / "clock");
    archive = pack(dir / "clock", "clock.zip");
  }

  // A .zip of the widget tree `source`, named `name` in the test's folder.
  std::string pack(const std::string& source, const std::string& name) {
    const std::string path = dir / name;
    const RunResult zipped = run_program({"zip", "-qrX", path, "."}, {.cwd = source});
    EXPECT_EQ(zipped.status, 0) << zipped.err;
    return path;
  }

  // An archive of the sample widget at `version`.
  std::string pack_version(const std::string& version) {
    Json manifest = sample_manifest();
    manifest["version"] = version;
    write_widget(dir / ("clock-" + version), manifest);
    return pack(dir / ("clock-" + version), "clock-" + version + ".zip");
  }

  // Makes the folder of trusted keys, and `key` a trusted key NAME.pub.
  std::string trust(const TestKey& key, const std::string& name = "acme",
                    const std::string& extra = "") {
    sfs::create_directories(keys);
    const std::string file = keys + "/" + name + ".pub";
    write_file(file, key.public_file() + extra);
    return file;
  }

  void sign_archive(const std::string& path, const TestKey& key,
                    const std::string& comment = widget_comment(SAMPLE_ID, "1.0.0"),
                    const std::string& algorithm = "ED") {
    write_file(path + ".minisig", sign(key, read_file(path), comment, algorithm));
  }

  RunResult install(const std::string& path, bool allow_unsigned = false) const {
    std::vector<std::string> args{"--root", root, "install", path};
    if (allow_unsigned) args.push_back("--allow-unsigned");
    return run_zelkon(args);
  }

  // Expects `r` to be a refusal, and the store untouched by it.
  void expect_refused(const RunResult& r, const std::string& err) const {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, err);
    EXPECT_FALSE(sfs::exists(root + "/installations.json"));
  }

  // The refusal of an archive whose bytes or signature changed after signing.
  std::string altered() const {
    return "Error: " + archive + " does not match its signature " + archive +
           ".minisig: the archive or the signature was altered or damaged. A partial "
           "download is the common cause: download both again\n";
  }

  // The signer member that a verified install of `key` NAME prints.
  static std::string signer(const TestKey& key, const std::string& name = "acme") {
    return R"("signer":{"key":")" + key.id_text() + R"(","name":")" + name + R"("})";
  }

  TempDir dir;
  const std::string root = dir / "store";
  const std::string keys = root + "/config/trusted-keys";
  std::string archive;
  const TestKey key = make_key();
};

TEST_F(SignedInstall, NoTrustedKeysChangesNothingEvenBesideAGarbageSignature) {
  const RunResult plain = install(archive);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string registry = read_file(root + "/installations.json");

  sfs::remove_all(root);
  write_file(archive + ".minisig", "not a signature\x1b[2J");
  // The one look for the folder is all it costs: nothing else is asked.
  // The leak checker cannot work under ptrace; the other tests have it.
  const RunResult traced = run_program(
      {"strace", "-f", "-qq", "-e", "trace=%file", ZELKON_BINARY, "--root", root, "install",
       archive},
      {.env = {{"ASAN_OPTIONS", "detect_leaks=0"}}});
  EXPECT_EQ(traced.status, 0) << traced.err;
  EXPECT_EQ(traced.out, plain.out);
  EXPECT_EQ(read_file(root + "/installations.json"), registry);
  size_t looks = 0;
  for (size_t at = traced.err.find("trusted-keys"); at != std::string::npos;
       at = traced.err.find("trusted-keys", at + 1)) {
    ++looks;
  }
  EXPECT_EQ(looks, 1u) << traced.err;
  EXPECT_NE(traced.err.find("trusted-keys\", O_RDONLY"), std::string::npos) << traced.err;
  EXPECT_EQ(traced.err.find(".minisig"), std::string::npos) << traced.err;
}

TEST_F(SignedInstall, AGoodSignatureRecordsItsSigner) {
  trust(key);
  sign_archive(archive, key);
  const RunResult r = install(archive);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(signer(key)), std::string::npos) << r.out;
  const RunResult listed = run_zelkon({"--root", root, "list"});
  EXPECT_NE(listed.out.find(signer(key)), std::string::npos) << listed.out;
  // The record holds the signer beside what every install records.
  const auto record = parse_json(read_file(root + "/installations.json"));
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)[SAMPLE_ID]["versions"][0]["signer"],
            (Json{{"key", key.id_text()}, {"name", "acme"}}));
  const RunResult doctor = run_zelkon({"--root", root, "doctor"});
  EXPECT_NE(doctor.out.find(R"("signatures":{"checking":true,"folder":")" + keys +
                            R"(","keys":1})"),
            std::string::npos)
      << doctor.out;
}

TEST_F(SignedInstall, UnsignedArchivesAndDirectoriesNeedTheFlag) {
  trust(key);
  expect_refused(install(archive),
                 "Error: " + archive + " is not signed: there is no " + archive +
                     ".minisig, and installs are checked against the keys in " + keys + HINT);
  expect_refused(install(dir / "clock"),
                 "Error: " + dir / "clock" +
                     " is a widget directory, and only .zip archives can be signed; installs "
                     "are checked against the keys in " + keys + HINT);
  // Refused before any decoder reads it: no ZIP error shows.
  write_file(dir / "junk.zip", "not an archive");
  expect_refused(install(dir / "junk.zip"),
                 "Error: " + dir / "junk.zip" + " is not signed: there is no " + dir / "junk.zip" +
                     ".minisig, and installs are checked against the keys in " + keys + HINT);

  for (const std::string& source : {archive, dir / "clock"}) {
    const RunResult allowed = install(source, true);
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    EXPECT_EQ(allowed.out.find("signer"), std::string::npos) << allowed.out;
    EXPECT_EQ(run_zelkon({"--root", root, "remove", SAMPLE_ID}).status, 0);
  }
}

// Whatever changed, the one message says so and points at the download.
TEST_F(SignedInstall, AlteredBytesAreRefusedEvenWithTheFlag) {
  trust(key);
  sign_archive(archive, key);
  const std::string bytes = read_file(archive);
  const size_t central = bytes.rfind("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  const std::string name_length = bytes.substr(26, 2);
  const size_t data = 30 + static_cast<uint8_t>(name_length[0]) + 256 * static_cast<uint8_t>(name_length[1]);
  const std::string other = pack_version("2.0.0");
  const struct {
    const char* where;
    std::string bytes;
  } cases[] = {
      {"local header", std::string(bytes).replace(10, 1, 1, bytes[10] ^ 1)},
      {"data", std::string(bytes).replace(data, 1, 1, bytes[data] ^ 0x20)},
      {"central directory", std::string(bytes).replace(central + 12, 1, 1, bytes[central + 12] ^ 1)},
      {"appended byte", bytes + "x"},
      {"cut short", bytes.substr(0, bytes.size() - 1)},
      {"another archive", read_file(other)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    write_file(archive, c.bytes);
    for (bool allow : {false, true}) {
      expect_refused(install(archive, allow), altered());
    }
  }
}

TEST_F(SignedInstall, TheCommentIsSignedAndMustNameThisWidget) {
  trust(key);
  // An edited comment no longer matches the global signature.
  sign_archive(archive, key);
  std::string text = read_file(archive + ".minisig");
  text.replace(text.find("1.0.0"), 5, "9.0.0");
  write_file(archive + ".minisig", text);
  expect_refused(install(archive, true), altered());

  const struct {
    std::string comment;
    std::string claimed;
  } others[] = {
      {widget_comment("org.example.other", "1.0.0"), "org.example.other@1.0.0"},
      {widget_comment(SAMPLE_ID, "1.0.1"), SAMPLE_ID + "@1.0.1"},
      {"timestamp:1\t" + widget_comment(SAMPLE_ID, "0.9.0"), SAMPLE_ID + "@0.9.0"},
  };
  for (const auto& o : others) {
    SCOPED_TRACE(o.comment);
    sign_archive(archive, key, o.comment);
    expect_refused(install(archive, true),
                   "Error: the signature of " + archive + " was made for " + o.claimed +
                       ", but the archive holds " + SAMPLE_ID + "@1.0.0\n");
  }

  // A signature for some other purpose says nothing of a widget.
  sign_archive(archive, key, "timestamp:1765000000\tfile:clock.zip\thashed");
  expect_refused(install(archive),
                 "Error: " + archive + ".minisig was not made for a zelkon widget: its trusted "
                 "comment has no field zelkon-widget:ID@VERSION" + HINT);
  const RunResult allowed = install(archive, true);
  EXPECT_EQ(allowed.status, 0) << allowed.err;
  EXPECT_EQ(allowed.out.find("signer"), std::string::npos);
}

TEST_F(SignedInstall, AnOldVersionWithItsOwnSignatureInstallsAsOld) {
  trust(key);
  const std::string newer = pack_version("2.0.0");
  sign_archive(newer, key, widget_comment(SAMPLE_ID, "2.0.0"));
  sign_archive(archive, key);
  ASSERT_EQ(install(newer).status, 0);
  const RunResult old = install(archive);
  ASSERT_EQ(old.status, 0) << old.err;
  EXPECT_NE(old.out.find(R"("version":"1.0.0")"), std::string::npos);
  EXPECT_TRUE(sfs::is_directory(root + "/plugins/" + SAMPLE_ID + "/1.0.0"));
}

TEST_F(SignedInstall, KeysAreTrustedWithinTheirIdsAndDates) {
  sign_archive(archive, key);
  const std::string file = keys + "/acme.pub";
  const struct {
    std::string extra;
    std::string refusal;  // empty: installs, signed
  } cases[] = {
      {"ids org.example.\n", ""},
      {"ids org.other. org.example.clock\n", ""},
      {"valid-before 2999-01-01\n", ""},
      {"ids org.other. com.example.clock\n",
       "key " + key.id_text() + " (" + file + ") may sign only org.other. com.example.clock, not " +
           SAMPLE_ID},
      {"valid-before 2000-01-01\n", archive + ".minisig is signed by key " + key.id_text() + " (" +
                                        file + "), which is trusted only before 2000-01-01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    sfs::remove_all(root);
    trust(key, "acme", c.extra);
    if (c.refusal.empty()) {
      const RunResult r = install(archive);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.out.find(signer(key)), std::string::npos) << r.out;
      continue;
    }
    expect_refused(install(archive), "Error: " + c.refusal + HINT);
    const RunResult allowed = install(archive, true);
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    EXPECT_EQ(allowed.out.find("signer"), std::string::npos) << allowed.out;
  }

  // A key no file holds.
  sfs::remove_all(root);
  trust(make_key());
  expect_refused(install(archive), "Error: " + archive + ".minisig is signed by key " +
                                       key.id_text() + ", which no file in " + keys + " holds" +
                                       HINT);
}

TEST_F(SignedInstall, UnsafeKeysAreRefusedEvenWithTheFlag) {
  sign_archive(archive, key);
  const std::string file = trust(key);
  sfs::permissions(keys, sfs::perms(0755));
  sfs::permissions(file, sfs::perms(0666));
  expect_refused(install(archive, true),
                 "Error: " + file + " may be written by other users (mode 0666): run chmod go-w on it\n");

  sfs::remove(file);
  write_file(dir / "acme.pub", key.public_file());
  sfs::create_symlink(dir / "acme.pub", file);
  expect_refused(install(archive, true),
                 "Error: " + file + " is a symbolic link: trusted keys must be a directory and "
                 "files of its own, not links\n");
}

TEST_F(SignedInstall, LegacyAndSwappedAlgorithmsAreRefused) {
  trust(key);
  const std::string legacy =
      "Error: the signature " + archive + ".minisig cannot be used\n\nCaused by:\n    it is a "
      "legacy signature (made with minisign -l), which zelkon does not accept: sign the "
      "archive again without -l\n";
  sign_archive(archive, key, widget_comment(SAMPLE_ID, "1.0.0"), "Ed");
  expect_refused(install(archive, true), legacy);

  // "ED" signs the hash of F; named "Ed", the same signature would vouch
  // for a file G that holds that hash.
  const std::string bytes = read_file(archive);
  const std::string hashed = sign(key, bytes, widget_comment(SAMPLE_ID, "1.0.0"));
  std::string hash(crypto_generichash_BYTES_MAX, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(),
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr,
                     0);
  const std::string forged = dir / "forged.zip";
  write_file(forged, hash);
  // In base64, the second letter of line 2 alone tells "ED" from "Ed".
  const size_t line2 = hashed.find('\n') + 1;
  ASSERT_EQ(hashed.substr(line2, 2), "RU");  // "ED"
  std::string swapped = hashed;
  swapped[line2 + 1] = 'W';  // "Ed"
  write_file(forged + ".minisig", swapped);
  std::string forged_legacy = legacy;
  forged_legacy.replace(legacy.find(archive), archive.size(), forged);
  expect_refused(install(forged, true), forged_legacy);

  // The other way, a legacy signature taken as hashed verifies nothing.
  std::string upgraded = sign(key, read_file(archive), widget_comment(SAMPLE_ID, "1.0.0"), "Ed");
  ASSERT_EQ(upgraded.substr(line2, 2), "RW");
  upgraded[line2 + 1] = 'U';
  write_file(archive + ".minisig", upgraded);
  expect_refused(install(archive, true), altered());
}

// What is not a signature is refused whatever the flags, and a FIFO in
// its place does not make the install wait for a writer.
TEST_F(SignedInstall, WhatIsNotASignatureIsRefusedEvenWithTheFlag) {
  trust(key);
  write_file(archive + ".minisig", "untrusted comment: x\nnot base64\n");
  expect_refused(install(archive, true),
                 "Error: the signature " + archive + ".minisig cannot be used\n\nCaused by:\n"
                 "    it ends after 2 lines, where a signature has 4\n");
  sfs::remove(archive + ".minisig");
  ASSERT_EQ(::mkfifo((archive + ".minisig").c_str(), 0644), 0);
  expect_refused(install(archive, true),
                 "Error: the signature " + archive + ".minisig is not a regular file\n");
}

// A signature that claims another trusted key's id is checked with that
// key, and fails: no key lends its trust to another.
TEST_F(SignedInstall, AKeyIdNamingAnotherTrustedKeyIsRefused) {
  const TestKey other = make_key();
  trust(key, "acme");
  trust(other, "other");
  TestKey impostor = other;
  impostor.id = key.id;  // other's secret, acme's id
  sign_archive(archive, impostor);
  expect_refused(install(archive, true), altered());
}

// The tool authors sign with, and the tool users may check with by hand.
TEST_F(SignedInstall, MinisignSignsWhatZelkonInstallsAndReadsItsKeyFiles) {
  if (run_program({"minisign", "-v"}).status != 0) GTEST_SKIP() << "minisign is not installed";
  const RunResult made = run_program({"minisign", "-G", "-W", "-p", dir / "minisign.pub", "-s",
                                      dir / "minisign.key"});
  ASSERT_EQ(made.status, 0) << made.err;
  const RunResult signed_ = run_program({"minisign", "-S", "-s", dir / "minisign.key", "-m",
                                         archive, "-t", widget_comment(SAMPLE_ID, "1.0.0")});
  ASSERT_EQ(signed_.status, 0) << signed_.err;
  sfs::create_directories(keys);
  const std::string file = keys + "/author.pub";
  write_file(file, read_file(dir / "minisign.pub") + "ids org.example.\nvalid-before 2999-01-01\n");
  const RunResult r = install(archive);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(R"("name":"author")"), std::string::npos) << r.out;
  const RunResult checked = run_program({"minisign", "-V", "-q", "-p", file, "-m", archive});
  EXPECT_EQ(checked.status, 0) << checked.err;

  // And what minisign -l writes is refused.
  ASSERT_EQ(run_program({"minisign", "-S", "-l", "-s", dir / "minisign.key", "-m", archive, "-t",
                         widget_comment(SAMPLE_ID, "1.0.0")})
                .status,
            0);
  sfs::remove_all(root + "/plugins");
  const RunResult legacy = install(archive, true);
  EXPECT_EQ(legacy.status, 1);
  EXPECT_NE(legacy.err.find("without -l"), std::string::npos) << legacy.err;
}

}  // namespace
}  // namespace zelkon::testing
