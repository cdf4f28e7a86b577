// The bash completion, driven the way bash drives it: COMP_WORDS, COMP_CWORD
// and COMP_LINE set for a command line whose last word is being completed,
// then the completion function called, and COMPREPLY read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "support/run.h"
#include "support/temp_dir.h"

namespace zelkon::testing {
namespace {

namespace stdfs = std::filesystem;

using Words = std::vector<std::string>;

// The driver gets this path as $0, so its `source "$0"` loads the script straight from the source
// tree and the words after it land in COMP_WORDS from index 0.
const std::string SCRIPT = ZELKON_SOURCE_DIR "/completions/zelkon.bash";

// Arguments after $0: the words of the line, the last one under the cursor.
constexpr const char* DRIVER = R"(
source "$0" || exit 1
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
_zelkon "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
)";

using Env = std::map<std::string, std::optional<std::string>>;

// The sorted candidates that completing `words` offers, in the directory
// `cwd` with the changes `env` to the environment.
Words complete(const Words& words, const Env& env = {}, const std::string& cwd = "") {
  // The caller's changes go in first and PATH is set last, so a PATH in `env` would be
  // overwritten. The built binary's directory leads the search, so a bare `zelkon` run by the
  // completion script is the one under test.
  RunOptions options;
  options.env = env;
  options.cwd = cwd;
  const std::string bin_dir = stdfs::path(ZELKON_BINARY).parent_path();
  options.env["PATH"] = bin_dir + ":" + std::getenv("PATH");
  // Each word is an argument of its own, so spaces and a final empty word reach bash unchanged.
  // For {"zelkon", "en"} the driver sets COMP_CWORD to 1. The two flags keep startup files out of
  // the result.
  Words argv{"bash", "--norc", "--noprofile", "-c", DRIVER, SCRIPT};
  argv.insert(argv.end(), words.begin(), words.end());
  const RunResult r = run_program(argv, options);
  // A completion runs while the user is typing, so anything on standard error would land in the
  // middle of the prompt. Both checks are non-fatal: the candidates are still compared.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  Words out;
  std::istringstream lines(r.out);
  // With COMPREPLY empty, printf still prints one bare line feed. Dropping empty lines turns that
  // into an empty list.
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) out.push_back(line);
  }
  // Expected lists must therefore be written in sorted order. Duplicates stay, so a candidate
  // offered twice fails the comparison.
  std::sort(out.begin(), out.end());
  return out;
}

// A final empty word leaves a trailing space, so {"zelkon", ""} shows as "zelkon " in a failure
// message, apart from plain "zelkon".
std::string line_of(const Words& words) {
  std::string line;
  for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
  return line;
}

// A store whose registry names two widgets, as `zelkon list` will show them;
// a signed version's record names its signer, whose members are no versions.
constexpr const char* TWO_WIDGETS = R"({
  "a.b": {"active": "1.0.0", "versions": [
    {"sha256": "00", "version": "1.0.0"},
    {"sha256": "11", "signer": {"key": "0123456789ABCDEF", "name": "9.9.9"},
     "version": "2.0.0"}]},
  "c.d": {"active": null, "notes": [{"version": "9.9.9"}], "versions": []}
})";

TEST(BashCompletion, CommandsAndOptions) {
  const Words commands{"disable", "doctor",   "enable", "help",     "info",  "install",
                       "list",    "remove",   "rollback", "search", "validate", "verify"};
  // Options before the command do not shift its position: after "--json --dry-run", "li" still
  // completes to "list". "--version" is offered only while no command has been given, hence seven
  // options for "zelkon --" and six for "zelkon list --".
  const struct {
    Words line;
    Words expected;
  } cases[] = {
      {{"zelkon", ""}, commands},
      {{"zelkon", "en"}, {"enable"}},
      {{"zelkon", "r"}, {"remove", "rollback"}},
      {{"zelkon", "--json", "--dry-run", "li"}, {"list"}},
      {{"zelkon", "help", "i"}, {"info", "install"}},
      {{"zelkon", "v"}, {"validate", "verify"}},
      {{"zelkon", "help", "h"}, {}},
      {{"zelkon", "--"},
       {"--allow-unsigned", "--dry-run", "--help", "--json", "--non-interactive", "--root",
        "--version"}},
      {{"zelkon", "list", "--"},
       {"--allow-unsigned", "--dry-run", "--help", "--json", "--non-interactive", "--root"}},
      {{"zelkon", "install", "--d"}, {"--dry-run"}},
      {{"zelkon", "install", "--a"}, {"--allow-unsigned"}},
      {{"zelkon", "list", ""}, {}},
      {{"zelkon", "doctor", "x"}, {}},
      {{"zelkon", "search", "cl"}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(complete(c.line), c.expected) << line_of(c.line);
  }
}

TEST(BashCompletion, WidgetIdsAndVersionsComeFromTheStoreOnTheLine) {
  TempDir dir;
  const std::string root = dir / "store";
  write_file(root + "/installations.json", TWO_WIDGETS);
  const Words ids{"a.b", "c.d"};
  // Position counts without options: "enable --json a.b" still expects a version next, and after
  // the version nothing. "9.9.9" must never appear: in a.b it is a signer's name, and in c.d it is
  // a "version" outside "versions", so c.d offers none.
  const struct {
    Words line;
    Words expected;
  } cases[] = {
      {{"zelkon", "--root", root, "enable", ""}, ids},
      {{"zelkon", "--root", root, "disable", ""}, ids},
      {{"zelkon", "--root", root, "rollback", ""}, ids},
      {{"zelkon", "--root", root, "remove", "c"}, {"c.d"}},
      {{"zelkon", "--root", root, "verify", ""}, ids},
      {{"zelkon", "--root", root, "verify", "a.b", ""}, {}},
      {{"zelkon", "info", "--json", "--root", root, ""}, ids},
      // bash splits "--root=DIR" at the equals sign.
      {{"zelkon", "--root", "=", root, "info", ""}, ids},
      {{"zelkon", "--root=" + root, "info", ""}, ids},
      {{"zelkon", "--root", root, "enable", "a.b", ""}, {"1.0.0", "2.0.0"}},
      {{"zelkon", "--root", root, "enable", "a.b", "2"}, {"2.0.0"}},
      {{"zelkon", "--root", root, "enable", "--json", "a.b", ""}, {"1.0.0", "2.0.0"}},
      {{"zelkon", "--root", root, "enable", "c.d", ""}, {}},
      {{"zelkon", "--root", root, "enable", "x.y", ""}, {}},
      {{"zelkon", "--root", root, "enable", "a.b", "1.0.0", ""}, {}},
      {{"zelkon", "--root", root, "info", "a.b", ""}, {}},
      {{"zelkon", "--root", root, "search", ""}, {}},
      {{"zelkon", "--root", dir / "elsewhere", "info", ""}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(complete(c.line), c.expected) << line_of(c.line);
  }
  // The shell has not expanded a tilde in a word still being typed.
  EXPECT_EQ(complete({"zelkon", "--root", "~/store", "info", ""}, {{"HOME", dir.path()}}),
            ids);
}

TEST(BashCompletion, WithoutRootTheStoreIsTheUsersDataDirectory) {
  TempDir dir;
  write_file(dir / "data/zelkon/installations.json", R"({"x.data":{}})");
  write_file(dir / "home/.local/share/zelkon/installations.json", R"({"x.home":{}})");
  const Words line{"zelkon", "info", ""};
  // Both stores exist and hold different ids, so the id offered tells which one was read.
  // XDG_DATA_HOME wins over HOME.
  EXPECT_EQ(complete(line, {{"XDG_DATA_HOME", dir / "data"}, {"HOME", dir / "home"}}),
            Words{"x.data"});
  // An empty XDG_DATA_HOME counts as unset and falls back to .local/share under HOME.
  EXPECT_EQ(complete(line, {{"XDG_DATA_HOME", ""}, {"HOME", dir / "home"}}),
            Words{"x.home"});
  // With HOME gone too, .local/share is found from the current directory, which is why this case
  // runs in dir / "home".
  EXPECT_EQ(complete(line, {{"XDG_DATA_HOME", std::nullopt}, {"HOME", std::nullopt}},
                     dir / "home"),
            Words{"x.home"});
}

TEST(BashCompletion, CompletingNeverCreatesAStore) {
  TempDir dir;
  const std::string missing = dir / "no-store";
  EXPECT_EQ(complete({"zelkon", "--root", missing, "enable", ""}), Words{});
  EXPECT_EQ(complete({"zelkon", "enable", ""},
                     {{"XDG_DATA_HOME", missing}, {"XDG_CONFIG_HOME", dir / "no-config"}}),
            Words{});
  // Checked after both completions, since either the --root path or the XDG paths could have
  // brought a directory into being.
  EXPECT_FALSE(stdfs::exists(missing));
  EXPECT_FALSE(stdfs::exists(dir / "no-config"));
}

TEST(BashCompletion, RegistryTextIsOfferedLiterallyNeverExpanded) {
  TempDir dir;
  const std::string marker = dir / "expanded";
  // If bash ever evaluated this id, touch would create the marker. bash's `compgen -W` expands its
  // word list, so a registry id passed through it would run. The id also holds a space, so word
  // splitting would break it into two candidates.
  const std::string id = "$(touch " + marker + ")";
  write_file(dir / "store/installations.json", "{\"" + id + "\":{\"versions\":[]}}");
  EXPECT_EQ(complete({"zelkon", "--root", dir / "store", "remove", ""}), Words{id});
  EXPECT_FALSE(stdfs::exists(marker));
}

TEST(BashCompletion, PathsForValidateInstallAndRoot) {
  TempDir dir;
  write_file(dir / "widget/manifest.json", "{}");
  write_file(dir / "widget.zip", "");
  write_file(dir / "notes.txt", "");
  write_file(dir / "wide/x", "");
  const std::string here = dir.path();
  // Directories are offered whatever they contain: "wide" has no manifest. Of the plain files only
  // the .zip qualifies, so notes.txt is missing even for the empty word below.
  EXPECT_EQ(complete({"zelkon", "install", "wi"}, {}, here),
            (Words{"wide", "widget", "widget.zip"}));
  EXPECT_EQ(complete({"zelkon", "--dry-run", "install", ""}, {}, here),
            (Words{"wide", "widget", "widget.zip"}));
  // validate and --root take directories alone, so widget.zip drops out.
  EXPECT_EQ(complete({"zelkon", "validate", "wi"}, {}, here), (Words{"wide", "widget"}));
  EXPECT_EQ(complete({"zelkon", "--root", "wi"}, {}, here), (Words{"wide", "widget"}));
  EXPECT_EQ(complete({"zelkon", "list", "--root", "=", "widg"}, {}, here), Words{"widget"});
  EXPECT_EQ(complete({"zelkon", "install", "widget", ""}, {}, here), Words{});
  EXPECT_EQ(complete({"zelkon", "install", "./ex"}, {}, ZELKON_SOURCE_DIR),
            Words{"./examples"});
}

// The awk program in a completion script that reads `zelkon list`, one
// trimmed line after another; `fish_quoting` undoes fish's \\ in quotes.
std::string registry_reader(const std::string& script, bool fish_quoting) {
  const std::string text = read_file(ZELKON_SOURCE_DIR "/completions/" + script);
  // Each search passes a miss on as npos, so one test of `end` covers all three. Without that,
  // begin + 1 would wrap to 0 and match a quote at the start of the script. The program is the
  // text between the first two single quotes after the marker, so it cannot contain one itself.
  const size_t awk = text.find("| awk -v");
  const size_t begin = awk == std::string::npos ? awk : text.find('\'', awk);
  const size_t end = begin == std::string::npos ? begin : text.find('\'', begin + 1);
  if (end == std::string::npos) {
    ADD_FAILURE() << script << " has no awk program";
    return {};
  }
  std::istringstream program(text.substr(begin + 1, end - begin - 1));
  std::string out;
  for (std::string line; std::getline(program, line);) {
    // On a blank line the search gives npos and erase clears it all, so differing indentation does
    // not count as a difference.
    line.erase(0, line.find_first_not_of(" \t"));
    // Stepping past the backslash that stays keeps pairs apart: four in a row become two, not one.
    for (size_t at = 0; fish_quoting && (at = line.find("\\\\", at)) != line.npos; ++at) {
      line.erase(at, 1);
    }
    out += line + "\n";
  }
  return out;
}

// Each shell loads its script alone, so each carries the same awk program.
TEST(Completions, ZshAndFishReadTheRegistryAsBashDoes) {
  const std::string bash = registry_reader("zelkon.bash", false);
  // Equality alone would also hold if the same wrong text were cut from all three scripts. This
  // ties the comparison to the program that picks out versions.
  EXPECT_NE(bash.find("key[4] == \"\\\"version\\\"\""), std::string::npos) << bash;
  EXPECT_EQ(registry_reader("_zelkon", false), bash);
  EXPECT_EQ(registry_reader("zelkon.fish", true), bash);
}

// The help is the list of the program's options: each script offers them all.
TEST(Completions, EveryScriptOffersEveryOptionOfTheHelp) {
  const RunResult help = run_zelkon({"--help"});
  ASSERT_EQ(help.status, 0);
  std::vector<std::string> options;
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    // The name runs from the first "--" to the next space, so "  -h, --help  text" would yield
    // "--help". If no space follows, substr stops at the end of the line.
    const size_t at = line.find("--");
    if (line.starts_with("  -") && at != std::string::npos) {
      options.push_back(line.substr(at, line.find(' ', at) - at));
    }
  }
  // Should the layout of the help change so that nothing is parsed, the loops below would pass
  // without checking anything. This floor stops that.
  ASSERT_GE(options.size(), 7u) << help.out;
  for (const char* script : {"zelkon.bash", "_zelkon", "zelkon.fish"}) {
    const std::string text = read_file(ZELKON_SOURCE_DIR "/completions/" + std::string(script));
    const bool fish = std::string(script).ends_with(".fish");
    for (const std::string& option : options) {
      // fish declares long options without dashes, so "--json" is looked up as "-l json ". The
      // closing space keeps a longer name with the same beginning from matching.
      const std::string offered = fish ? "-l " + option.substr(2) + " " : option;
      EXPECT_NE(text.find(offered), std::string::npos) << script << " lacks " << option;
    }
  }
}

}  // namespace
}  // namespace zelkon::testing
