// doctor as a user runs it, with a stand-in host shell on PATH.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "common/json.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace zelkon::testing {
namespace {

namespace fs = std::filesystem;

class DoctorRun : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(bin); }

  // `body` as the only `orvix` on PATH.
  void stand_in_orvix(const std::string& body) {
    write_file(bin + "/orvix", "#!/bin/sh\n" + body + "\n");
    fs::permissions(bin + "/orvix", fs::perms::owner_all);
  }

  RunResult doctor(const std::string& root_argument, bool pretty = false) {
    std::vector<std::string> args{"--root", root_argument, "doctor"};
    if (pretty) args.push_back("--json");
    return run_zelkon(args, {.env = {{"PATH", bin}}});
  }

  // Whether doctor reports a working orvix, run with `env` added and
  // through `wrapper`, a command that ends by running its arguments.
  bool orvix_available(const RunOptions::Env& env = {},
                       const std::vector<std::string>& wrapper = {}) {
    std::vector<std::string> argv = wrapper;
    argv.insert(argv.end(), {ZELKON_BINARY, "--root", root, "doctor"});
    RunOptions options{.env = env};
    options.env["PATH"] = bin;
    const RunResult r = run_program(argv, options);
    EXPECT_EQ(r.status, 0) << r.err;
    auto report = parse_json(r.out);
    return report && (*report)["orvix_available"] == true;
  }

  TempDir temp;
  const std::string root = temp / "store";
  const std::string bin = temp / "bin";
};

TEST_F(DoctorRun, FreshStoreInPrettyFormRootWithoutFinalSlash) {
  auto r = doctor(root + "/", true);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "{\n"
            "  \"enabled_file\": false,\n"
            "  \"orvix_available\": false,\n"
            "  \"signatures\": {\n"
            "    \"checking\": false\n"
            "  },\n"
            "  \"state_file\": false,\n"
            "  \"store_root\": \"" + root + "\",\n"
            "  \"store_writable\": true\n"
            "}\n");
}

TEST_F(DoctorRun, RegistryFilesCountOnceThere) {
  write_file(root + "/installations.json", "{}");
  write_file(root + "/config/enabled.json", "{}");
  stand_in_orvix("exit 0");
  auto r = doctor(root);
  EXPECT_EQ(r.out,
            R"({"enabled_file":true,"orvix_available":true,"signatures":{"checking":false},)"
            R"("state_file":true,)"
            R"("store_root":")" + root + R"(","store_writable":true})" "\n");
}

TEST_F(DoctorRun, OrvixCountsWhenItsVersionCommandSucceeds) {
  const struct {
    const char* body;
    bool available;
  } cases[] = {
      {R"([ "$#" = 1 ] && [ "$1" = --version ] && echo orvix 1.0)", true},
      {"echo broken >&2; exit 1", false},
      {"kill -TERM $$", false},
  };
  for (const auto& c : cases) {
    stand_in_orvix(c.body);
    EXPECT_EQ(orvix_available(), c.available) << c.body;
  }
}

// The bound is shortened, as only test builds allow: the test is that the
// wait ends, not how long it takes.
TEST_F(DoctorRun, HangingOrvixIsGivenUpOn) {
  stand_in_orvix("/bin/sleep 60");
  EXPECT_FALSE(orvix_available({{"ZELKON_DOCTOR_LIMIT_MS", "100"}}));
}

// A parent may start zelkon with SIGCHLD ignored, which an exec keeps; the
// system would then reap orvix itself and leave nothing to wait for.
TEST_F(DoctorRun, OrvixCountsWhenSigchldIsInheritedIgnored) {
  const std::vector<std::string> ignoring{"env", "--ignore-signal=CHLD"};
  std::vector<std::string> show_status = ignoring;
  show_status.insert(show_status.end(), {"cat", "/proc/self/status"});
  const RunResult status = run_program(show_status);
  // SIGCHLD is signal 17: bit 16 of the mask of ignored signals.
  const size_t at = status.out.find("SigIgn:\t");
  ASSERT_NE(at, std::string::npos) << status.out << status.err;
  const unsigned long ignored = std::stoul(status.out.substr(at + 8, 16), nullptr, 16);
  ASSERT_NE(ignored & (1ul << (SIGCHLD - 1)), 0u) << "env did not ignore SIGCHLD";

  stand_in_orvix("exit 0");
  EXPECT_TRUE(orvix_available({}, ignoring));
}

}  // namespace
}  // namespace zelkon::testing
