// The documentation's examples, run: every "$ " line of a code block in
// README.md and the pages under docs/ is run in order on a throwaway store
// and must print exactly the lines that follow it, up to the next "$ " line
// or the end of the block.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "common/json.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace zelkon::testing {
namespace {

namespace stdfs = std::filesystem;

struct Example {
  std::string command;  // after "$ "
  std::string output;   // every line, each with its line feed
  int line = 0;         // of the command, in the page
  // In a block opened by "```terminal": run with its output a terminal, as
  // a person sees it.
  bool terminal = false;
};

// The examples of a Markdown page, in page order.
std::vector<Example> examples_of(const std::string& page) {
  std::vector<Example> examples;
  std::istringstream lines(page);
  bool in_block = false;
  bool terminal = false;
  bool open_example = false;
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    if (line.starts_with("```")) {
      in_block = !in_block;
      terminal = in_block && line == "```terminal";
      open_example = false;
    } else if (in_block && line.starts_with("$ ")) {
      examples.push_back({line.substr(2), "", number, terminal});
      open_example = true;
    } else if (open_example) {
      examples.back().output += line + "\n";
    }
  }
  return examples;
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The pages say in which order search hits and info's versions come: the
// order in which the store's directories list them, which differs from one
// file system to another. Those two are compared with that order taken out.
bool lists_in_directory_order(const std::string& command) {
  return command.starts_with("zelkon search ") || command.starts_with("zelkon info ");
}

std::string without_listing_order(const std::string& output) {
  auto document = parse_json(output);
  if (!document) return output;
  Json& list = document->is_object() && document->contains("versions")
                   ? (*document)["versions"]
                   : *document;
  if (list.is_array()) {
    std::sort(list.begin(), list.end(),
              [](const Json& a, const Json& b) { return a.dump() < b.dump(); });
  }
  return document->dump();
}

// Runs the examples of `page` in the examples/ folder of a fresh copy, on
// a fresh store. The pages write the store as /tmp/store and their own
// files under /tmp: here both lie in a temporary directory, which the
// output is read back through.
void run_examples(const std::string& page) {
  SCOPED_TRACE(page);
  const std::vector<Example> examples =
      examples_of(read_file(std::string(ZELKON_SOURCE_DIR) + "/" + page));
  ASSERT_FALSE(examples.empty());
  TempDir tmp;
  stdfs::copy(ZELKON_SOURCE_DIR "/examples", tmp / "examples",
              stdfs::copy_options::recursive);
  stdfs::create_directory(tmp / "scratch");
  RunOptions options{
      .env = {{"ZELKON", ZELKON_BINARY}, {"STORE", tmp / "store"},
              {"TMPDIR", tmp / "scratch"}},
      .cwd = tmp / "examples"};
  for (const Example& example : examples) {
    options.terminal = example.terminal;
    std::string command = example.command;
    replace_all(command, "/tmp/", tmp.path() + "/");
    const RunResult r = run_program(
        {"sh", "-c", "zelkon() { \"$ZELKON\" --root \"$STORE\" \"$@\"; }\neval \"$1\" 2>&1",
         "sh", command},
        options);
    std::string output = r.out + r.err;
    replace_all(output, tmp.path() + "/", "/tmp/");
    if (lists_in_directory_order(example.command)) {
      EXPECT_EQ(without_listing_order(output), without_listing_order(example.output))
          << page << ":" << example.line << ": $ " << example.command;
    } else {
      EXPECT_EQ(output, example.output)
          << page << ":" << example.line << ": $ " << example.command;
    }
  }
}

TEST(DocsExamples, TheReadmeStartsAsItSays) { run_examples("README.md"); }

TEST(DocsExamples, EveryCommandPrintsWhatTheUsagePageShows) {
  run_examples("docs/usage.md");
}

TEST(DocsExamples, TheManifestPageShowsTheReportOfABrokenManifest) {
  run_examples("docs/manifest.md");
}

}  // namespace
}  // namespace zelkon::testing
