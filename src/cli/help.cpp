#include "cli/help.h"

#include "common/text.h"

namespace zelkon::cli {

namespace {

// One entry of a listing: the label in a column 28 wide, then its text.
std::string entry(std::string_view label, std::string_view text = "") {
  std::string line = cat("  ", label);
  line.resize(std::max<size_t>(line.size() + 1, 30), ' ');
  return cat(line, text, "\n");
}

constexpr std::string_view HELP_TEXT = "Print this help message and exit";

}  // namespace

std::string program_help(CommandTable table) {
  std::string text = cat(ABOUT, "\nUsage: zelkon [OPTIONS] SUBCOMMAND\n\nOptions:\n");
  text += entry("-h,--help", HELP_TEXT);
  text += entry("-V,--version", "Display program version information and exit");
  text += entry("--root ROOT", "override XDG data root");
  for (std::string_view flag : {"--json", "--non-interactive", "--dry-run"}) {
    text += entry(flag);
  }
  text += "\nSubcommands:\n";
  for (const Subcommand& s : table) text += entry(s.name);
  text += entry(HELP_ROW.name, "Print help for zelkon or a subcommand");
  return text + "\n";
}

std::string subcommand_help(const Subcommand& s) {
  std::string text;
  if (&s == &HELP_ROW) text += "Print help for zelkon or a subcommand\n";
  text += cat("Usage: zelkon ", s.name, " [OPTIONS]");
  if (!s.first.empty()) text += cat(" ", s.first);
  if (!s.second.empty()) text += cat(" [", s.second, "]");
  text += "\n\n";
  if (!s.first.empty() || !s.second.empty()) {
    text += "Positionals:\n";
    if (!s.first.empty()) text += entry(cat(s.first, " TEXT REQUIRED"));
    if (!s.second.empty()) text += entry(cat(s.second, " TEXT"));
    text += "\n";
  }
  return text + "Options:\n" + entry("-h,--help", HELP_TEXT) + "\n";
}

}  // namespace zelkon::cli
