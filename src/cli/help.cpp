#include "cli/help.h"

#include "common/text.h"

namespace zelkon::cli {

namespace {

constexpr size_t LABEL_WIDTH = 28;

// One entry of a listing: the label in a column 28 wide, then its text.
std::string entry(std::string_view label, std::string_view text) {
  std::string line = cat("  ", label);
  line.resize(std::max(line.size() + 1, LABEL_WIDTH + 2), ' ');
  return cat(line, text, "\n");
}

struct OptionHelp {
  std::string_view label;
  std::string_view help;
};

// Every option means the same before and after any subcommand, so each
// help lists them all.
constexpr OptionHelp OPTIONS[] = {
    {"-h,--help", "print this help and exit"},
    {"-V,--version", "print the version and exit"},
    {"--root ROOT", "override XDG data root (config: ROOT/config)"},
    {"--json", "print the result indented, one item a line"},
    {"--non-interactive", "accepted for scripts; zelkon never asks anything"},
    {"--dry-run", "check and print what a command would do; change nothing"},
    {"--allow-unsigned", "install takes what no trusted key signed"},
};

std::string options() {
  std::string text = "Options:\n";
  for (const OptionHelp& o : OPTIONS) text += entry(o.label, o.help);
  return text;
}

// The name and its arguments, as the usage line writes them.
std::string synopsis(const Subcommand& s) {
  std::string text(s.name);
  if (!s.first.name.empty()) text += cat(" ", s.first.name);
  if (!s.second.name.empty()) text += cat(" [", s.second.name, "]");
  return text;
}

// A summary as the first line of a text: with a capital letter.
std::string heading(std::string_view summary) {
  std::string line(summary);
  if (!line.empty() && line[0] >= 'a' && line[0] <= 'z') line[0] -= 'a' - 'A';
  return line;
}

}  // namespace

std::string program_help(CommandTable table) {
  std::string text = cat(ABOUT, "\nUsage: zelkon [OPTIONS] SUBCOMMAND\n\n", options());
  text += "\nSubcommands:\n";
  for (const Subcommand& s : table) text += entry(synopsis(s), s.summary);
  text += entry(synopsis(HELP_ROW), HELP_ROW.summary);
  return text + "\nRun 'zelkon help SUBCOMMAND' for the arguments of one.\n";
}

std::string subcommand_help(const Subcommand& s) {
  std::string text =
      cat(heading(s.summary), "\nUsage: zelkon [OPTIONS] ", synopsis(s), "\n\n");
  if (!s.first.name.empty() || !s.second.name.empty()) {
    text += "Arguments:\n";
    for (const Argument& a : {s.first, s.second}) {
      if (!a.name.empty()) text += entry(a.name, a.help);
    }
    text += "\n";
  }
  return text + options();
}

}  // namespace zelkon::cli
