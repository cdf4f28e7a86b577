// The words of the command line: the subcommands with their positional
// arguments, in the order the help lists them, and the global options.
#pragma once

#include <array>
#include <string_view>

namespace zelkon::cli {

struct Subcommand {
  std::string_view name;
  std::string_view first;   // required positional, or empty
  std::string_view second;  // optional positional, or empty
};

inline constexpr std::array<Subcommand, 11> SUBCOMMANDS = {{
    {"validate", "PATH", ""},
    {"doctor", "", ""},
    {"install", "PATH", ""},
    {"enable", "ID", "VERSION"},
    {"disable", "ID", ""},
    {"rollback", "ID", ""},
    {"remove", "ID", ""},
    {"list", "", ""},
    {"search", "QUERY", ""},
    {"info", "ID", ""},
    // Prints help; its optional positional names a subcommand.
    {"help", "", "SUBCOMMAND"},
}};

// The subcommand called `name`, or nullptr.
inline const Subcommand* find_subcommand(std::string_view name) {
  for (const Subcommand& s : SUBCOMMANDS) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

inline constexpr std::string_view ABOUT = "Local Zelkon widget manager";
inline constexpr std::string_view VERSION_LINE = "zelkon " ZELKON_VERSION "\n";

}  // namespace zelkon::cli
