#include "cli/cli.h"

#include <gtest/gtest.h>

#include "cli/command_table.h"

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
  EXPECT_EQ(std::get<cmd::Search>(parsed({"search", "--", "-h"}).command).query, "-h");
  EXPECT_EQ(std::get<cmd::Install>(parsed({"install", "-"}).command).path, "-");
  EXPECT_TRUE(std::holds_alternative<cmd::List>(parsed({"--", "list"}).command));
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

// Dispatch finds the row of a parsed command by its alternative, so the
// rows must stand in the order of the alternatives, "help" after them.
TEST(CommandTable, EachRowBuildsTheCommandAtItsOwnPlace) {
  const auto rows = cli::subcommands();
  ASSERT_EQ(rows.size(), std::variant_size_v<Command> + 1);
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    ASSERT_NE(rows[i].build, nullptr) << rows[i].name;
    ASSERT_NE(rows[i].run, nullptr) << rows[i].name;
    const Command command = rows[i].build({"a", "b"});
    EXPECT_EQ(command.index(), i) << rows[i].name;
    EXPECT_EQ(&cli::subcommand_of(command), &rows[i]) << rows[i].name;
  }
  EXPECT_EQ(rows.back().name, "help");
}


}  // namespace
}  // namespace zelkon
