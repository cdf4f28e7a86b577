#include "cli/cli.h"

#include <gtest/gtest.h>

namespace zelkon {
namespace {

Cli parsed(const std::vector<std::string>& args) {
  ParseOutcome outcome = parse_cli(args);
  EXPECT_TRUE(std::holds_alternative<Cli>(outcome));
  return std::get<Cli>(outcome);
}

TEST(ParseCli, GlobalOptionsMeanTheSameBeforeAndAfterTheSubcommand) {
  const std::vector<std::vector<std::string>> forms = {
      {"--root", "R", "--json", "--dry-run", "--non-interactive", "list"},
      {"list", "--root=R", "--json", "--dry-run", "--non-interactive"},
      {"--json", "list", "--non-interactive", "--root", "R", "--dry-run"},
  };
  for (const auto& args : forms) {
    const Cli cli = parsed(args);
    EXPECT_EQ(cli.root, "R");
    EXPECT_TRUE(cli.json && cli.dry_run && cli.non_interactive);
    EXPECT_TRUE(std::holds_alternative<cmd::List>(cli.command));
  }
  const Cli plain = parsed({"list"});
  EXPECT_FALSE(plain.root || plain.json || plain.dry_run || plain.non_interactive);
}

TEST(ParseCli, PositionalsReachTheirCommand) {
  EXPECT_EQ(std::get<cmd::Install>(parsed({"install", "./w"}).command).path, "./w");
  EXPECT_EQ(std::get<cmd::Validate>(parsed({"validate", ""}).command).path, "");
  EXPECT_EQ(std::get<cmd::Search>(parsed({"search", "Clock"}).command).query, "Clock");
  EXPECT_EQ(std::get<cmd::Info>(parsed({"info", ""}).command).id, "");
  const auto one = std::get<cmd::Enable>(parsed({"enable", "a.b"}).command);
  EXPECT_EQ(one.id, "a.b");
  EXPECT_FALSE(one.version);
  const auto two = std::get<cmd::Enable>(parsed({"enable", "a.b", "1.0.0"}).command);
  EXPECT_EQ(two.version, "1.0.0");
  EXPECT_EQ(parsed({"--root=", "list"}).root, "");
  EXPECT_EQ(parsed({"--root", "/x\xff", "list"}).root, "/x\xff");
  EXPECT_EQ(std::get<cmd::Install>(parsed({"install", "w\xfe"}).command).path, "w\xfe");
}

TEST(ParseCli, UsageErrorsEndWithStatus2) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--json"},
      {"install"},
      {"search"},
      {"enable", "a", "b", "c"},
      {"list", "extra"},
      {"nope"},
      {"list", "--bogus"},
      {"-x", "list"},
      {"list", "--json=1"},
      {"--dry-run=true", "list"},
      {"list", "--root"},
      {"info", "\xff"},
      {"enable", "a.b", "1.0\xc3"},
      {"search", "\xed\xa0\x80"},
      {"help", "nope"},
  };
  for (const auto& args : cases) {
    ParseOutcome outcome = parse_cli(args);
    ASSERT_TRUE(std::holds_alternative<int>(outcome)) << ::testing::PrintToString(args);
    EXPECT_EQ(std::get<int>(outcome), 2) << ::testing::PrintToString(args);
  }
}

// A mistyped command is named as such, not reported as a missing one.
TEST(ParseCli, UnknownSubcommandIsNamed) {
  const std::string named =
      "the subcommand 'instal' wasn't recognized\nRun with --help for more information.\n";
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"instal", "x"}, {"--root", "list", "instal"}, {"--json", "instal"},
           {"help", "instal"}}) {
    ::testing::internal::CaptureStderr();
    ParseOutcome outcome = parse_cli(args);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), named)
        << ::testing::PrintToString(args);
    EXPECT_EQ(std::get<int>(outcome), 2);
  }
  ::testing::internal::CaptureStderr();
  (void)parse_cli({"--root", "R"});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "A subcommand is required\nRun with --help for more information.\n");
}

TEST(ParseCli, HelpAndVersionEndWithStatus0) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-h"}, {"--help"}, {"-V"}, {"--version"}, {"help"},
           {"help", "enable"}, {"install", "-h"}, {"rollback", "--help"}}) {
    ::testing::internal::CaptureStdout();
    ParseOutcome outcome = parse_cli(args);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(std::holds_alternative<int>(outcome));
    EXPECT_EQ(std::get<int>(outcome), 0);
    EXPECT_FALSE(out.empty());
  }
}

}  // namespace
}  // namespace zelkon
