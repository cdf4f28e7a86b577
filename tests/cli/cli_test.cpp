/*
 * Checks how a line of arguments is parsed and what is printed in answer. The outcome is either a
 * Cli, which points at the chosen table row and holds its values, or an exit status: 0 once help
 * or the version has gone to standard output, 2 once a usage error has gone to standard error.
 * Most tests use the program's own command table through the helpers below, and one hands the
 * parser a table of its own. The closing tests hold the table to its help texts and check the
 * suggestions for mistyped names.
 */
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "cli/help.h"
#include "cli/nearest.h"
#include "main/command_table.h"

namespace zelkon {
namespace {

// Supplies the program's table so that tests pass nothing but arguments. The call inside must be
// qualified: the plain name would find this one-argument function, which hides the outer one.
ParseOutcome parse_cli(const std::vector<std::string>& args) {
  return zelkon::parse_cli(args, commands());
}

// For lines that must parse. The EXPECT does not stop the function, but std::get then throws if
// the outcome is a status, so a usage error cannot pass for a Cli.
Cli parsed(const std::vector<std::string>& args) {
  ParseOutcome outcome = parse_cli(args);
  EXPECT_TRUE(std::holds_alternative<Cli>(outcome));
  return std::get<Cli>(outcome);
}

TEST(ParseCli, GlobalOptionsMeanTheSameBeforeAndAfterTheSubcommand) {
  // The forms mix both spellings of a value, "--root R" and "--root=R", with options before, after
  // and on both sides of the subcommand.
  const std::vector<std::vector<std::string>> forms = {
      {"--root", "R", "--json", "--dry-run", "--non-interactive", "--allow-unsigned", "list"},
      {"list", "--root=R", "--json", "--allow-unsigned", "--dry-run", "--non-interactive"},
      {"--json", "--allow-unsigned", "list", "--non-interactive", "--root", "R", "--dry-run"},
  };
  for (const auto& args : forms) {
    const Cli cli = parsed(args);
    EXPECT_EQ(cli.root, "R");
    EXPECT_TRUE(cli.json && cli.dry_run && cli.non_interactive && cli.allow_unsigned);
    EXPECT_EQ(cli.subcommand->name, "list");
  }
  // With no options given, the root is unset rather than empty, and the flags are off.
  const Cli plain = parsed({"list"});
  EXPECT_FALSE(plain.root || plain.json || plain.dry_run || plain.non_interactive ||
               plain.allow_unsigned);
}

// The row the invocation selects, by name, and its values.
using Selected = std::pair<std::string_view, std::vector<std::string>>;
// The name is a view of the table row's text, which the Cli merely points to, so it stays valid
// after the local Cli is gone.
Selected selected(const std::vector<std::string>& args) {
  const Cli cli = parsed(args);
  return {cli.subcommand->name, cli.values};
}

TEST(ParseCli, PositionalsReachTheirCommand) {
  using Values = std::vector<std::string>;
  EXPECT_EQ(selected({"install", "./w"}), Selected("install", Values{"./w"}));
  // An empty string is a value like others: this yields one empty value, while "verify" alone
  // yields none.
  EXPECT_EQ(selected({"validate", ""}), Selected("validate", Values{""}));
  EXPECT_EQ(selected({"search", "Clock"}), Selected("search", Values{"Clock"}));
  EXPECT_EQ(selected({"info", ""}), Selected("info", Values{""}));
  EXPECT_EQ(selected({"verify"}), Selected("verify", Values{}));
  EXPECT_EQ(selected({"verify", "a.b"}), Selected("verify", Values{"a.b"}));
  EXPECT_EQ(selected({"enable", "a.b"}), Selected("enable", Values{"a.b"}));
  EXPECT_EQ(selected({"enable", "a.b", "1.0.0"}), Selected("enable", Values{"a.b", "1.0.0"}));
  // The byte 0xff cannot occur in UTF-8. Paths take it unchanged, both as the root and as the
  // argument of install, while an ID, a VERSION or a QUERY with malformed bytes is a usage error.
  EXPECT_EQ(parsed({"--root", "/x\xff", "list"}).root, "/x\xff");
  EXPECT_EQ(selected({"install", "w\xfe"}), Selected("install", Values{"w\xfe"}));
}

TEST(ParseCli, UsageErrorsEndWithStatus2) {
  // Checks the status alone; the wording has its own test below. Among the malformed values, 0xc3
  // opens a two-byte sequence that is cut short, and ED A0 80 would encode a surrogate, which
  // UTF-8 forbids.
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
      {"install", "--allow-unsigned=yes", "x.zip"},
      {"install", "--allow-unsigned-archives", "x.zip"},
      {"list", "--root"},
      {"info", "\xff"},
      {"enable", "a.b", "1.0\xc3"},
      {"search", "\xed\xa0\x80"},
      {"help", "nope"},
      {"help", "help", "help"},
  };
  for (const auto& args : cases) {
    ParseOutcome outcome = parse_cli(args);
    // Must be an ASSERT: std::get on the next line would throw if the line had parsed into a Cli.
    ASSERT_TRUE(std::holds_alternative<int>(outcome)) << ::testing::PrintToString(args);
    EXPECT_EQ(std::get<int>(outcome), 2) << ::testing::PrintToString(args);
  }
}

// What the usage error says, each laid out as the others, and the help
// that answers it: the subcommand's own once the line named one.
TEST(ParseCli, UsageErrorsSayWhatIsWrong) {
  // In "--root list instal" the word "list" is the value of --root, so "instal" is what gets read
  // as the subcommand. Arguments are quoted with control characters escaped, as the case with \x1b
  // shows.
  const struct {
    std::vector<std::string> args;
    // An unexpected option is quoted whole, while the suggestion names the option alone:
    // "--rot=/tmp/s" is answered with "--root".
    std::string message;
    // Follows the subcommand even when the faulty option stands before it: "--bogus list" still
    // points to "zelkon help list".
    std::string help;
  } cases[] = {
      {{"instal", "x"},
       "the subcommand 'instal' wasn't recognized; did you mean 'install'?", "zelkon help"},
      {{"--root", "list", "instal"},
       "the subcommand 'instal' wasn't recognized; did you mean 'install'?", "zelkon help"},
      {{"help", "instal"},
       "the subcommand 'instal' wasn't recognized; did you mean 'install'?", "zelkon help"},
      {{"nope"}, "the subcommand 'nope' wasn't recognized", "zelkon help"},
      // Other tools' names for a command.
      {{"uninstall", "a.b"},
       "the subcommand 'uninstall' wasn't recognized; did you mean 'remove'?", "zelkon help"},
      {{"rm", "a.b"}, "the subcommand 'rm' wasn't recognized; did you mean 'remove'?",
       "zelkon help"},
      {{"delete", "a.b"},
       "the subcommand 'delete' wasn't recognized; did you mean 'remove'?", "zelkon help"},
      {{"ls"}, "the subcommand 'ls' wasn't recognized; did you mean 'list'?", "zelkon help"},
      {{"show", "a.b"}, "the subcommand 'show' wasn't recognized; did you mean 'info'?",
       "zelkon help"},
      {{"\x1b[2J"}, "the subcommand '\\x1b[2J' wasn't recognized", "zelkon help"},
      {{"--json"}, "a subcommand is required but one was not provided", "zelkon help"},
      {{"install"}, "the following required argument was not provided: PATH",
       "zelkon help install"},
      {{"search", "--json"}, "the following required argument was not provided: QUERY",
       "zelkon help search"},
      {{"enable"}, "the following required argument was not provided: ID",
       "zelkon help enable"},
      {{"enable", "a", "b", "c"}, "the following argument was not expected: c",
       "zelkon help enable"},
      {{"list", "--", "x"}, "the following argument was not expected: x", "zelkon help list"},
      {{"list", "--json=1"}, "unexpected value for flag --json", "zelkon help list"},
      {{"list", "--root"}, "the option '--root' requires a value but none was supplied",
       "zelkon help list"},
      {{"--root", "a", "--root=b", "list"}, "the option '--root' may be given only once",
       "zelkon help list"},
      // An empty root would quietly be the working directory.
      {{"--root=", "list"}, "the option '--root' requires a non-empty value",
       "zelkon help list"},
      {{"list", "--root", ""}, "the option '--root' requires a non-empty value",
       "zelkon help list"},
      {{"--bogus", "list"}, "unexpected argument '--bogus' found", "zelkon help list"},
      {{"list", "-x"}, "unexpected argument '-x' found", "zelkon help list"},
      // A mistyped option, and one with a dash too few.
      {{"list", "--jsn"}, "unexpected argument '--jsn' found; did you mean '--json'?",
       "zelkon help list"},
      {{"--dryrun", "install", "w"},
       "unexpected argument '--dryrun' found; did you mean '--dry-run'?",
       "zelkon help install"},
      {{"--rot=/tmp/s", "list"},
       "unexpected argument '--rot=/tmp/s' found; did you mean '--root'?", "zelkon help list"},
      {{"-json", "list"}, "unexpected argument '-json' found; did you mean '--json'?",
       "zelkon help list"},
      {{"info", "\xff"}, "invalid UTF-8 was detected in the value of ID", "zelkon help info"},
      {{"verify", "\xff"}, "invalid UTF-8 was detected in the value of ID",
       "zelkon help verify"},
      {{"verify", "a", "b"}, "the following argument was not expected: b",
       "zelkon help verify"},
      {{"enable", "a", "1.0\xc3"}, "invalid UTF-8 was detected in the value of VERSION",
       "zelkon help enable"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    ParseOutcome outcome = parse_cli(c.args);
    // The whole output is compared, so a second error line or a stray notice would fail the case
    // as well.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error: " + c.message + "\nRun '" + c.help + "' for what it accepts.\n")
        << ::testing::PrintToString(c.args);
    EXPECT_EQ(std::get<int>(outcome), 2);
  }
}

// Options end at "--"; a lone "-" is a value.
TEST(ParseCli, ValuesMayLookLikeOptionsAfterTheEndOfOptions) {
  // Without the "--" this would ask for help; after it, "-h" is the text to search for.
  EXPECT_EQ(selected({"search", "--", "-h"}),
            Selected("search", std::vector<std::string>{"-h"}));
  EXPECT_EQ(selected({"install", "-"}), Selected("install", std::vector<std::string>{"-"}));
  // A "--" ahead of the subcommand ends the options but not the search for a subcommand, so "list"
  // is still read as one.
  EXPECT_EQ(selected({"--", "list"}), Selected("list", std::vector<std::string>{}));
}

// Help and version are answered whatever else the line holds.
TEST(ParseCli, HelpAndVersionWinOverTheRest) {
  // Returns what a line prints to standard output and requires status 0, so that two ways of
  // asking can be compared by their text.
  const auto output = [](const std::vector<std::string>& args) {
    ::testing::internal::CaptureStdout();
    ParseOutcome outcome = parse_cli(args);
    EXPECT_EQ(std::get<int>(outcome), 0) << ::testing::PrintToString(args);
    return ::testing::internal::GetCapturedStdout();
  };
  // Both short options are bundled in one argument, and the version is printed rather than the
  // help.
  EXPECT_EQ(output({"-hV"}), "zelkon " ZELKON_VERSION "\n");
  // Three values are one too many for enable, yet the request for help is answered before they are
  // counted against it.
  EXPECT_EQ(output({"enable", "-h", "a", "b", "c"}), output({"help", "enable"}));
  // The unknown option is passed over too. As the line names no subcommand, the answer is the
  // program's help.
  EXPECT_EQ(output({"--bogus", "--help"}), output({"help"}));
  // Shared by the program's help and each subcommand's help. Descriptions start 30 characters in,
  // the same column as for arguments and subcommands, so a longer left side has to fit within that
  // width.
  const std::string options =
      "Options:\n"
      "  -h,--help                   print this help and exit\n"
      "  -V,--version                print the version and exit\n"
      "  --root ROOT                 override XDG data root (config: ROOT/config)\n"
      "  --json                      print the result indented, one item a line\n"
      "  --non-interactive           accepted for scripts; zelkon never asks anything\n"
      "  --dry-run                   check and print what a command would do; change nothing\n"
      "  --allow-unsigned            install takes what no trusted key signed\n";
  // The full text is fixed here, including the order of the rows, so adding, moving or rewording a
  // command means changing this expectation too.
  EXPECT_EQ(output({"--help"}),
            "Local Zelkon widget manager\n"
            "Usage: zelkon [OPTIONS] SUBCOMMAND\n\n" +
                options +
                "\nSubcommands:\n"
            "  validate PATH               check a widget or .zip file; print its manifest\n"
            "  doctor                      report the store's state and whether orvix runs\n"
            "  install PATH                install a widget from a directory or a .zip file\n"
            "  enable ID [VERSION]         enable a widget at VERSION or its latest install\n"
            "  disable ID                  withdraw a widget from the enabled set\n"
            "  rollback ID                 enable the latest install other than the active\n"
            "  remove ID [VERSION]         delete a widget, or one version of it\n"
            "  list                        print the installed widgets and their versions\n"
            "  search QUERY                find versions by id, name or description\n"
            "  info ID                     describe a widget, its versions and its state\n"
            "  verify [ID]                 check installed files against their recorded digests\n"
            "  help [SUBCOMMAND]           print the help of zelkon or of a subcommand\n\n"
            "Run 'zelkon help SUBCOMMAND' for the arguments of one.\n");
  // A subcommand's help opens with its summary from the program's list, its first letter made a
  // capital.
  EXPECT_EQ(output({"help", "enable"}),
            "Enable a widget at VERSION or its latest install\n"
            "Usage: zelkon [OPTIONS] enable ID [VERSION]\n\n"
            "Arguments:\n"
            "  ID                          the widget's id, as its manifest gives it\n"
            "  VERSION                     installed version to enable; default: the latest\n\n" +
                options);
  // "help" is described in the same layout as the commands, although its row is kept outside the
  // command table.
  EXPECT_EQ(output({"help", "help"}),
            "Print the help of zelkon or of a subcommand\n"
            "Usage: zelkon [OPTIONS] help [SUBCOMMAND]\n\n"
            "Arguments:\n"
            "  SUBCOMMAND                  the subcommand to describe\n\n" +
                options);
  // A command without arguments has no "Arguments:" section at all, not an empty one.
  EXPECT_EQ(output({"list", "--help"}),
            "Print the installed widgets and their versions\n"
            "Usage: zelkon [OPTIONS] list\n\n" +
                options);
}

TEST(ParseCli, HelpAndVersionEndWithStatus0) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-h"}, {"--help"}, {"-V"}, {"--version"}, {"help"},
           {"help", "enable"}, {"install", "-h"}, {"rollback", "--help"}}) {
    ::testing::internal::CaptureStdout();
    ParseOutcome outcome = parse_cli(args);
    // Fetched before the assertions because this call also ends the capture. A failing ASSERT
    // leaves the test at once and would otherwise keep standard output redirected.
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(std::holds_alternative<int>(outcome));
    EXPECT_EQ(std::get<int>(outcome), 0);
    EXPECT_FALSE(out.empty());
  }
}

// The parser reads the rows it is handed and knows no command of its own
// but "help".
TEST(ParseCli, KnowsOnlyTheRowsItIsGiven) {
  constexpr cli::Subcommand rows[] = {
      {"frob", "frob a widget", {"ID", "the widget's id"}, {}, cli::Access::READS, nullptr}};
  const ParseOutcome frob = zelkon::parse_cli({"frob", "x"}, rows);
  ASSERT_TRUE(std::holds_alternative<Cli>(frob));
  // Compared by address: the Cli points into the caller's table and holds no copy of the row, so
  // the table must outlive it.
  EXPECT_EQ(std::get<Cli>(frob).subcommand, &rows[0]);
  EXPECT_EQ(std::get<Cli>(frob).values, std::vector<std::string>{"x"});
  ::testing::internal::CaptureStderr();
  // "list" belongs to the program's table but not to this one, so it is unknown here, and no
  // suggestion is offered either.
  EXPECT_EQ(std::get<int>(zelkon::parse_cli({"list"}, rows)), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error: the subcommand 'list' wasn't recognized\nRun 'zelkon help' for what it "
            "accepts.\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(std::get<int>(zelkon::parse_cli({"help"}, rows)), 0);
  const std::string help = ::testing::internal::GetCapturedStdout();
  // The help row directly follows the given one although the table does not contain it: the parser
  // adds it by itself.
  EXPECT_NE(help.find("Subcommands:\n  frob ID                     frob a widget\n  help "),
            std::string::npos)
      << help;
}

// A line feed at the end of the text adds no empty last line, so the checks below see just the
// lines as printed.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A row cannot be added without its help: a line in the program's help
// with its summary, and a help of its own, reached both ways, that names
// and explains each of its arguments. No line ends in a space.
TEST(CommandTable, EveryRowHasItsHelp) {
  const auto help_of = [](const std::vector<std::string>& args) {
    ::testing::internal::CaptureStdout();
    ParseOutcome outcome = parse_cli(args);
    // Ends the capture before the status is checked, so that a failure message is printed and not
    // swallowed along with the help.
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::get<int>(outcome), 0) << ::testing::PrintToString(args);
    return out;
  };
  const std::vector<std::string> program = lines_of(help_of({"help"}));
  // A copy, because the help row is not in the table and has to pass the same checks as the
  // others.
  std::vector<cli::Subcommand> rows(commands().begin(), commands().end());
  rows.push_back(cli::HELP_ROW);
  for (const cli::Subcommand& row : rows) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_FALSE(row.summary.empty());
    // Rebuilds the usage line from the row. The first argument is required and the second
    // optional, and either may be unnamed: verify leaves the first empty and uses the second,
    // which gives "verify [ID]".
    std::string synopsis(row.name);
    if (!row.first.name.empty()) synopsis += " " + std::string(row.first.name);
    if (!row.second.name.empty()) synopsis += " [" + std::string(row.second.name) + "]";
    // The space after the synopsis keeps it from matching the start of a longer one, and the
    // summary must end the line, with nothing after it.
    const auto listed = std::ranges::find_if(program, [&](const std::string& line) {
      return line.starts_with("  " + synopsis + " ") && line.ends_with(row.summary);
    });
    EXPECT_NE(listed, program.end()) << "no line for " << synopsis;

    const std::string own = help_of({"help", std::string(row.name)});
    EXPECT_EQ(help_of({std::string(row.name), "--help"}), own);
    const std::vector<std::string> lines = lines_of(own);
    // An ASSERT because the next check reads the second line.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Usage: zelkon [OPTIONS] " + synopsis);
    for (const cli::Argument& argument : {row.first, row.second}) {
      // An empty name means that the row takes no such argument.
      if (argument.name.empty()) continue;
      EXPECT_FALSE(argument.help.empty()) << argument.name;
      EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& line) {
        return line.starts_with("  " + std::string(argument.name) + " ") &&
               line.ends_with(argument.help);
      })) << argument.name;
    }
    for (const std::string& line : lines) EXPECT_FALSE(line.ends_with(' ')) << line;
  }
  for (const std::string& line : program) EXPECT_FALSE(line.ends_with(' ')) << line;
}

TEST(CommandTable, AMistypedNameFindsTheNearestCommand) {
  // Dropped, doubled and swapped letters still find their command, and "hepl" finds the help row,
  // which is not in the table passed in. Words with nothing near enough, the empty one included,
  // give null rather than a poor guess, and so does a word of 100000 letters.
  const std::pair<std::string, const char*> cases[] = {
      {"instal", "install"}, {"isntall", "install"}, {"installl", "install"},
      {"lst", "list"},       {"rem", "remove"},      {"rolback", "rollback"},
      {"serach", "search"},  {"hepl", "help"},       {"x", nullptr},
      {"", nullptr},         {"nope", nullptr},
      {std::string(100000, 'l'), nullptr},
  };
  for (const auto& [word, expected] : cases) {
    const cli::Subcommand* near = cli::nearest_subcommand(commands(), word);
    if (expected == nullptr) {
      // The message is built only when the check fails, which is when near is not null and its
      // name can be read. The word is cut to 20 characters because of the very long case.
      EXPECT_EQ(near, nullptr) << word.substr(0, 20) << " -> " << near->name;
    } else {
      // Stops the test here, as the next line reads through the pointer.
      ASSERT_NE(near, nullptr) << word;
      EXPECT_EQ(near->name, expected) << word;
    }
  }
}


}  // namespace
}  // namespace zelkon
