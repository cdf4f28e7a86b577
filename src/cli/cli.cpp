#include "cli/cli.h"

#include <iostream>

#include <CLI/CLI.hpp>

#include "common/utf8.h"

namespace zelkon {

namespace {

constexpr const char* kAbout = "Local Zelkon widget manager";
constexpr const char* kVersionLine = "zelkon " ZELKON_VERSION;

// Where CLI11 stores each subcommand's values before they become a Command.
struct Values {
  std::string root, path, id, version, query, help_topic;
  bool json = false, non_interactive = false, dry_run = false;
};

// The subcommands in help order; positional names as shown in usage.
struct SubcommandSpec {
  const char* name;
  const char* first;   // required positional, or nullptr
  const char* second;  // optional positional, or nullptr
};
constexpr SubcommandSpec kSubcommands[] = {
    {"validate", "PATH", nullptr}, {"doctor", nullptr, nullptr},
    {"install", "PATH", nullptr},  {"enable", "ID", "VERSION"},
    {"disable", "ID", nullptr},    {"rollback", "ID", nullptr},
    {"remove", "ID", nullptr},     {"list", nullptr, nullptr},
    {"search", "QUERY", nullptr},  {"info", "ID", nullptr},
};

std::string* slot_for(Values& v, const char* positional) {
  const std::string_view name = positional;
  if (name == "PATH") return &v.path;
  if (name == "ID") return &v.id;
  if (name == "VERSION") return &v.version;
  return &v.query;
}

// A flag given a value (--json=1) is a usage error, not a way to set it.
void add_flag(CLI::App& app, const char* name, bool& target) {
  app.add_flag(name, target)->disable_flag_override()->expected(0, 0);
}

void define(CLI::App& app, Values& v) {
  app.set_version_flag("-V,--version", kVersionLine);
  app.require_subcommand(1);
  app.fallthrough();  // global options may follow the subcommand
  app.add_option("--root", v.root, "override XDG data root")
      ->type_name("ROOT")
      ->expected(1);
  add_flag(app, "--json", v.json);
  add_flag(app, "--non-interactive", v.non_interactive);
  add_flag(app, "--dry-run", v.dry_run);
  for (const SubcommandSpec& spec : kSubcommands) {
    CLI::App* sub = app.add_subcommand(spec.name);
    if (spec.first) sub->add_option(spec.first, *slot_for(v, spec.first))->required();
    if (spec.second) sub->add_option(spec.second, *slot_for(v, spec.second));
  }
  CLI::App* help = app.add_subcommand("help", "Print help for zelkon or a subcommand");
  help->add_option("SUBCOMMAND", v.help_topic);
}

Command command_of(const CLI::App& sub, const Values& v) {
  const std::string name = sub.get_name();
  if (name == "validate") return cmd::Validate{v.path};
  if (name == "doctor") return cmd::Doctor{};
  if (name == "install") return cmd::Install{v.path};
  if (name == "enable") {
    cmd::Enable e{v.id, std::nullopt};
    if (sub.get_option("VERSION")->count() > 0) e.version = v.version;
    return e;
  }
  if (name == "disable") return cmd::Disable{v.id};
  if (name == "rollback") return cmd::Rollback{v.id};
  if (name == "remove") return cmd::Remove{v.id};
  if (name == "list") return cmd::List{};
  if (name == "search") return cmd::Search{v.query};
  return cmd::Info{v.id};
}

// Text arguments must be UTF-8; paths are taken byte for byte.
const char* first_non_utf8_text(const CLI::App& sub) {
  for (const char* name : {"ID", "VERSION", "QUERY"}) {
    const CLI::Option* opt = sub.get_option_no_throw(name);
    if (opt == nullptr) continue;
    for (const std::string& value : opt->results()) {
      if (!is_valid_utf8(value)) return name;
    }
  }
  return nullptr;
}

// Laid out as the parser lays out its own usage errors.
int usage_error(const std::string& message) {
  std::cerr << message << "\nRun with --help for more information.\n";
  return 2;
}

std::string unrecognised(const std::string& word) {
  return "the subcommand '" + word + "' wasn't recognized";
}

// The first argument that is neither an option nor the value of --root,
// when it names no subcommand: a mistyped command, which the parser would
// only report as a missing one.
std::optional<std::string> unknown_subcommand(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") return std::nullopt;
    if (a == "--root") {
      ++i;
      continue;
    }
    if (a.starts_with("-")) continue;
    if (a == "help") return std::nullopt;
    for (const SubcommandSpec& spec : kSubcommands) {
      if (a == spec.name) return std::nullopt;
    }
    return a;
  }
  return std::nullopt;
}

int show_help(CLI::App& app, const std::string& topic) {
  if (topic.empty()) {
    // Once a subcommand was parsed, help() describes it; a fresh
    // definition describes the program.
    CLI::App fresh(kAbout, "zelkon");
    Values unused;
    define(fresh, unused);
    std::cout << fresh.help();
    return 0;
  }
  CLI::App* sub = nullptr;
  for (CLI::App* candidate : app.get_subcommands({})) {
    if (candidate->get_name() == topic) sub = candidate;
  }
  if (sub == nullptr || topic == "help") {
    return usage_error(unrecognised(topic));
  }
  std::cout << sub->help("zelkon");
  return 0;
}

constexpr const char* kFlags[] = {"--json", "--non-interactive", "--dry-run"};

// CLI11 reads "--json=true" as setting the flag and "--root=" as a missing
// value. Flags take no value, and "--root=" gives the empty path. Returns the
// arguments to parse, or the flag that was given a value.
std::variant<std::vector<std::string>, std::string> normalise(
    const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      out.insert(out.end(), args.begin() + static_cast<long>(i), args.end());
      break;
    }
    if (a == "--root" && i + 1 < args.size()) {
      out.push_back(a);
      out.push_back(args[++i]);
      continue;
    }
    if (a == "--root=") {
      out.push_back("--root");
      out.push_back("");
      continue;
    }
    for (const char* flag : kFlags) {
      if (a.starts_with(std::string(flag) + "=")) return std::string(flag);
    }
    out.push_back(a);
  }
  return out;
}

}  // namespace

ParseOutcome parse_cli(const std::vector<std::string>& args) {
  CLI::App app(kAbout, "zelkon");
  Values v;
  define(app, v);
  if (args.empty()) {
    std::cerr << app.help();
    return 2;
  }
  auto normalised = normalise(args);
  if (const auto* flag = std::get_if<std::string>(&normalised)) {
    return usage_error("unexpected value for flag " + *flag);
  }
  const auto& parse_args = std::get<std::vector<std::string>>(normalised);
  std::vector<const char*> argv{"zelkon"};
  for (const std::string& a : parse_args) argv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // help or version
    if (const auto word = unknown_subcommand(parse_args)) {
      return usage_error(unrecognised(*word));
    }
    app.exit(e, std::cout, std::cerr);
    return 2;
  }
  const CLI::App* sub = app.get_subcommands().at(0);
  if (sub->get_name() == "help") return show_help(app, v.help_topic);
  if (const char* bad = first_non_utf8_text(*sub)) {
    return usage_error(std::string("invalid UTF-8 was detected in the value of ") + bad);
  }
  Cli cli{.root = std::nullopt,
          .command = command_of(*sub, v),
          .json = v.json,
          .non_interactive = v.non_interactive,
          .dry_run = v.dry_run};
  if (app.get_option("--root")->count() > 0) cli.root = v.root;
  return cli;
}

}  // namespace zelkon
