// The manual pages: well-formed roff, and in step with the program's help
// and its manifest checks.
#include <gtest/gtest.h>

#include <sstream>

#include "support/run.h"
#include "support/temp_dir.h"

namespace zelkon::testing {
namespace {

const std::string PAGE = ZELKON_SOURCE_DIR "/man/zelkon.1";
const std::string MANIFEST_PAGE = ZELKON_SOURCE_DIR "/man/zelkon-manifest.5";

TEST(ManPage, GroffFindsNothingToWarnAbout) {
  for (const std::string& page : {PAGE, MANIFEST_PAGE}) {
    SCOPED_TRACE(page);
    const RunResult r = run_program({"groff", "-man", "-ww", "-z", page});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
  }
}

// roff wants "\-" for the dashes of an option.
std::string roff_dashes(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

TEST(ManPage, DescribesEveryCommandAndOptionTheHelpShows) {
  const RunResult help = run_zelkon({"--help"});
  ASSERT_EQ(help.status, 0) << help.err;
  const std::string page = read_file(PAGE);

  std::istringstream lines(help.out);
  int commands = 0, options = 0;
  bool in_commands = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Subcommands:")) in_commands = true;
    std::istringstream words(line);
    std::string first;
    if (!line.starts_with("  ") || !(words >> first)) continue;
    if (in_commands) {
      ++commands;
      EXPECT_TRUE(page.find("\n.SS " + first + "\n") != std::string::npos ||
                  page.find("\n.SS \"" + first + " ") != std::string::npos)
          << first << " has no section under COMMANDS";
    } else {
      // "-h,--help" or "--root": the long form.
      const std::string option = first.substr(first.find("--"));
      ++options;
      EXPECT_NE(page.find(roff_dashes(option)), std::string::npos)
          << option << " is not described";
    }
  }
  EXPECT_EQ(commands, 12) << help.out;
  EXPECT_EQ(options, 7) << help.out;
}

TEST(ManPage, RefersToTheManifestPage) {
  const std::string page = read_file(PAGE);
  const size_t see_also = page.find("\n.SH SEE ALSO\n");
  ASSERT_NE(see_also, std::string::npos);
  EXPECT_NE(page.find("\n.BR zelkon\\-manifest (5)", see_also),
            std::string::npos);
}

// Every message of the manifest checks, in the order they are made; the
// JSON reader's own message, beneath the one naming the file, has no fixed
// text to look for.
TEST(ManifestPage, GivesEveryMessageInTheOrderChecked) {
  const std::vector<std::string> messages = {
      "missing manifest.json in \\fIdirectory\\fP",
      "\\fIdirectory\\fP/manifest.json is not valid JSON",
      "manifest must be a JSON object",
      "missing required field: \\fIkey\\fP",
      "unsupported manifest schema or kind",
      "id must be a string",
      "version must be a string",
      "id must be a reverse-domain identifier",
      "version must be semantic version x.y.z",
      "runtime must be an object",
      "runtime.type is required",
      "invalid runtime",
      "compatibility.compositors must be an array",
      "compatibility.architectures must be an array",
      "permissions.network must be boolean",
      "permissions.processExecution must be boolean",
      "runtime.entry must be a regular file",
  };
  const std::string page = read_file(MANIFEST_PAGE);
  size_t from = page.find("\n.SH CHECKS\n");
  ASSERT_NE(from, std::string::npos);
  for (const std::string& message : messages) {
    const size_t at = page.find("\\(lq \"" + roff_dashes(message) + "\" \\(rq",
                                from);
    EXPECT_NE(at, std::string::npos) << message << " is missing, or out of order";
    if (at != std::string::npos) from = at;
  }
}

// The lines after "$ COMMAND" up to the end of its block: ".EE" in the
// page, with roff's "\-" read as "-", or "```" in the Markdown.
std::string example_output(const std::string& text, const std::string& command,
                           const std::string& block_end) {
  const size_t at = text.find("$ " + command + "\n");
  if (at == std::string::npos) return "";
  const size_t from = text.find('\n', at) + 1;
  std::string output = text.substr(from, text.find(block_end, from) - from);
  for (size_t dash = output.find("\\-"); dash != std::string::npos;
       dash = output.find("\\-", dash)) {
    output.erase(dash, 1);
  }
  return output;
}

// The Markdown page's example is run by the documentation's tests; the
// manual page shows the same report.
TEST(ManifestPage, ShowsTheReportThatTheManifestDocumentShows) {
  const std::string report = example_output(
      read_file(ZELKON_SOURCE_DIR "/docs/manifest.md"), "zelkon validate draft", "```");
  ASSERT_NE(report.find("also: "), std::string::npos) << report;
  EXPECT_EQ(example_output(read_file(MANIFEST_PAGE), "zelkon validate draft", ".EE"),
            report);
}

}  // namespace
}  // namespace zelkon::testing
