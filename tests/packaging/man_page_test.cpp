// The manual page: well-formed roff, and in step with the program's help.
#include <gtest/gtest.h>

#include <sstream>

#include "support/run.h"
#include "support/temp_dir.h"

namespace zelkon::testing {
namespace {

const std::string kPage = ZELKON_SOURCE_DIR "/man/zelkon.1";

TEST(ManPage, GroffFindsNothingToWarnAbout) {
  const RunResult r = run_program({"groff", "-man", "-ww", "-z", kPage});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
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
  const std::string page = read_file(kPage);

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
  EXPECT_EQ(commands, 11) << help.out;
  EXPECT_EQ(options, 6) << help.out;
}

}  // namespace
}  // namespace zelkon::testing
