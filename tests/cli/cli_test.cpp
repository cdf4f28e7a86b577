#include "cli/cli.h"

#include <gtest/gtest.h>

#include "main/command_table.h"

namespace zelkon {
namespace {

ParseOutcome parse_cli(const std::vector<std::string>& args) {
  return zelkon::parse_cli(args, commands());
}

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
    EXPECT_EQ(cli.subcommand->name, "list");
  }
  const Cli plain = parsed({"list"});
  EXPECT_FALSE(plain.root || plain.json || plain.dry_run || plain.non_interactive);
}

// The row the invocation selects, by name, and its values.
using Selected = std::pair<std::string_view, std::vector<std::string>>;
Selected selected(const std::vector<std::string>& args) {
  const Cli cli = parsed(args);
  return {cli.subcommand->name, cli.values};
}

TEST(ParseCli, PositionalsReachTheirCommand) {
  using Values = std::vector<std::string>;
  EXPECT_EQ(selected({"install", "./w"}), Selected("install", Values{"./w"}));
  EXPECT_EQ(selected({"validate", ""}), Selected("validate", Values{""}));
  EXPECT_EQ(selected({"search", "Clock"}), Selected("search", Values{"Clock"}));
  EXPECT_EQ(selected({"info", ""}), Selected("info", Values{""}));
  EXPECT_EQ(selected({"enable", "a.b"}), Selected("enable", Values{"a.b"}));
  EXPECT_EQ(selected({"enable", "a.b", "1.0.0"}), Selected("enable", Values{"a.b", "1.0.0"}));
  EXPECT_EQ(parsed({"--root", "/x\xff", "list"}).root, "/x\xff");
  EXPECT_EQ(selected({"install", "w\xfe"}), Selected("install", Values{"w\xfe"}));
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

// What the usage error says, each laid out as the others.
TEST(ParseCli, UsageErrorsSayWhatIsWrong) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"instal", "x"}, "the subcommand 'instal' wasn't recognized"},
      {{"--root", "list", "instal"}, "the subcommand 'instal' wasn't recognized"},
      {{"help", "instal"}, "the subcommand 'instal' wasn't recognized"},
      {{"help", "help"}, "the subcommand 'help' wasn't recognized"},
      {{"--json"}, "a subcommand is required but one was not provided"},
      {{"install"}, "the following required argument was not provided: path"},
      {{"search", "--json"}, "the following required argument was not provided: query"},
      {{"enable", "a", "b", "c"}, "the following argument was not expected: c"},
      {{"list", "--", "x"}, "the following argument was not expected: x"},
      {{"list", "--json=1"}, "unexpected value for flag --json"},
      {{"list", "--root"}, "the option '--root' requires a value but none was supplied"},
      {{"--root", "a", "--root=b", "list"}, "the option '--root' may be given only once"},
      // An empty root would quietly be the working directory.
      {{"--root=", "list"}, "the option '--root' requires a non-empty value"},
      {{"list", "--root", ""}, "the option '--root' requires a non-empty value"},
      {{"--bogus", "list"}, "unexpected argument '--bogus' found"},
      {{"list", "-x"}, "unexpected argument '-x' found"},
      {{"info", "\xff"}, "invalid UTF-8 was detected in the value of ID"},
      {{"enable", "a", "1.0\xc3"}, "invalid UTF-8 was detected in the value of VERSION"},
  };
  for (const auto& [args, message] : cases) {
    ::testing::internal::CaptureStderr();
    ParseOutcome outcome = parse_cli(args);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              message + "\nRun with --help for more information.\n")
        << ::testing::PrintToString(args);
    EXPECT_EQ(std::get<int>(outcome), 2);
  }
}

// Options end at "--"; a lone "-" is a value.
TEST(ParseCli, ValuesMayLookLikeOptionsAfterTheEndOfOptions) {
  EXPECT_EQ(selected({"search", "--", "-h"}),
            Selected("search", std::vector<std::string>{"-h"}));
  EXPECT_EQ(selected({"install", "-"}), Selected("install", std::vector<std::string>{"-"}));
  EXPECT_EQ(selected({"--", "list"}), Selected("list", std::vector<std::string>{}));
}

// Help and version are answered whatever else the line holds.
TEST(ParseCli, HelpAndVersionWinOverTheRest) {
  const auto output = [](const std::vector<std::string>& args) {
    ::testing::internal::CaptureStdout();
    ParseOutcome outcome = parse_cli(args);
    EXPECT_EQ(std::get<int>(outcome), 0) << ::testing::PrintToString(args);
    return ::testing::internal::GetCapturedStdout();
  };
  EXPECT_EQ(output({"-hV"}), "zelkon " ZELKON_VERSION "\n");
  EXPECT_EQ(output({"enable", "-h", "a", "b", "c"}), output({"help", "enable"}));
  EXPECT_EQ(output({"--bogus", "--help"}), output({"help"}));
  EXPECT_EQ(output({"--help"}),
            "Local Zelkon widget manager\n"
            "Usage: zelkon [OPTIONS] SUBCOMMAND\n\n"
            "Options:\n"
            "  -h,--help                   Print this help message and exit\n"
            "  -V,--version                Display program version information and exit\n"
            "  --root ROOT                 override XDG data root\n"
            "  --json                      \n"
            "  --non-interactive           \n"
            "  --dry-run                   \n\n"
            "Subcommands:\n"
            "  validate                    \n  doctor                      \n"
            "  install                     \n  enable                      \n"
            "  disable                     \n  rollback                    \n"
            "  remove                      \n  list                        \n"
            "  search                      \n  info                        \n"
            "  help                        Print help for zelkon or a subcommand\n\n");
  EXPECT_EQ(output({"help", "enable"}),
            "Usage: zelkon enable [OPTIONS] ID [VERSION]\n\n"
            "Positionals:\n"
            "  ID TEXT REQUIRED            \n"
            "  VERSION TEXT                \n\n"
            "Options:\n"
            "  -h,--help                   Print this help message and exit\n\n");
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

// The parser reads the rows it is handed and knows no command of its own
// but "help".
TEST(ParseCli, KnowsOnlyTheRowsItIsGiven) {
  constexpr cli::Subcommand rows[] = {{"frob", "ID", "", cli::Access::READS, nullptr}};
  const ParseOutcome frob = zelkon::parse_cli({"frob", "x"}, rows);
  ASSERT_TRUE(std::holds_alternative<Cli>(frob));
  EXPECT_EQ(std::get<Cli>(frob).subcommand, &rows[0]);
  EXPECT_EQ(std::get<Cli>(frob).values, std::vector<std::string>{"x"});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(std::get<int>(zelkon::parse_cli({"list"}, rows)), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "the subcommand 'list' wasn't recognized\nRun with --help for more information.\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(std::get<int>(zelkon::parse_cli({"help"}, rows)), 0);
  const std::string help = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(help.find("Subcommands:\n  frob                        \n  help  "), std::string::npos)
      << help;
}

}  // namespace
}  // namespace zelkon
