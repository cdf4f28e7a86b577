// A hand-written reader of the command line. A general parser library costs
// more to set up than the whole of a short command's run, and most runs are
// short; the grammar is small enough to read directly.
#include "cli/cli.h"

#include <unistd.h>

#include "cli/help.h"
#include "cli/nearest.h"
#include "common/fs.h"
#include "common/nearest.h"
#include "common/printable.h"
#include "common/utf8.h"

namespace zelkon {

namespace {

using cli::CommandTable;
using cli::Subcommand;

// Everything the arguments say, before it is checked for completeness.
struct Reading {
  std::optional<std::string> root;
  bool json = false, non_interactive = false, dry_run = false, allow_unsigned = false;
  bool help = false, version = false;
  const Subcommand* subcommand = nullptr;
  std::vector<std::string> positionals;
  std::string error;  // the first usage error met, if any
};

// Ends a run that the command line alone decides: writes `text` to `fd`
// and returns `status`, or 1 when the text could not be written.
int finish(int fd, std::string_view text, int status) {
  return fs::write_to_stream(fd, text) ? status : 1;
}

// Laid out as every other report, with the help that has the answer: the
// subcommand's own when the line named one.
int usage_error(std::string_view message, const Subcommand* about = nullptr) {
  const std::string help = about && about != &cli::HELP_ROW
                               ? "zelkon help " + std::string(about->name)
                               : std::string("zelkon help");
  return finish(STDERR_FILENO,
                "Error: " + printable(message) + "\nRun '" + help + "' for what it accepts.\n",
                2);
}

// Every long option, as the line may spell it.
constexpr std::string_view LONG_OPTIONS[] = {"--root",    "--json", "--non-interactive",
                                             "--dry-run", "--help", "--version"};

// "unexpected argument" for `arg`, with the option it was probably meant
// to be: one spelled near it, or the same with the second dash left out.
std::string unexpected(std::string_view arg) {
  std::string message = "unexpected argument '" + std::string(arg) + "' found";
  const std::string name(arg.substr(0, arg.find('=')));
  const std::vector<std::string> options(std::begin(LONG_OPTIONS), std::end(LONG_OPTIONS));
  auto near = nearest_word(name, options);
  if (!near && !name.starts_with("--") && name.size() > 2) {
    near = nearest_word("-" + name, options);
  }
  if (near) message += "; did you mean '" + *near + "'?";
  return message;
}

std::string unrecognised(CommandTable table, std::string_view word) {
  std::string message = "the subcommand '" + std::string(word) + "' wasn't recognized";
  if (const Subcommand* near = cli::nearest_subcommand(table, word)) {
    message += "; did you mean '" + std::string(near->name) + "'?";
  }
  return message;
}

// The row called `name`: one of `table`, the parser's own "help", or
// nullptr.
const Subcommand* find_subcommand(CommandTable table, std::string_view name) {
  for (const Subcommand& s : table) {
    if (s.name == name) return &s;
  }
  return name == cli::HELP_ROW.name ? &cli::HELP_ROW : nullptr;
}

void note_error(Reading& r, std::string message) {
  if (r.error.empty()) r.error = std::move(message);
}

// A positional argument: the subcommand's name first, then its values.
void read_positional(Reading& r, CommandTable table, const std::string& arg) {
  if (r.subcommand != nullptr) {
    r.positionals.push_back(arg);
    return;
  }
  r.subcommand = find_subcommand(table, arg);
  if (r.subcommand == nullptr) note_error(r, unrecognised(table, arg));
}

// "--name" or "--name=value". Returns how many arguments it used.
size_t read_long_option(Reading& r, const std::vector<std::string>& args, size_t i) {
  const std::string& arg = args[i];
  const size_t equals = arg.find('=');
  const std::string name = arg.substr(0, equals);
  if (name == "--root") {
    if (r.root) note_error(r, "the option '--root' may be given only once");
    const bool attached = equals != std::string::npos;
    if (!attached && i + 1 == args.size()) {
      note_error(r, "the option '--root' requires a value but none was supplied");
      return 1;
    }
    r.root = attached ? arg.substr(equals + 1) : args[i + 1];
    // An empty root would be the working directory, chosen by accident.
    if (r.root->empty()) {
      note_error(r, "the option '--root' requires a non-empty value");
    }
    return attached ? 1 : 2;
  }
  bool* flag = name == "--json"              ? &r.json
               : name == "--non-interactive" ? &r.non_interactive
               : name == "--dry-run"         ? &r.dry_run
               : name == "--allow-unsigned"  ? &r.allow_unsigned
               : name == "--help"            ? &r.help
               : name == "--version"         ? &r.version
                                             : nullptr;
  if (flag == nullptr) {
    note_error(r, unexpected(arg));
  } else if (equals != std::string::npos) {
    // --json=1 is refused, not taken as a way to set the flag.
    note_error(r, "unexpected value for flag " + name);
  } else {
    *flag = true;
  }
  return 1;
}

// "-h", "-V", or both in one word.
void read_short_options(Reading& r, const std::string& arg) {
  for (char c : std::string_view(arg).substr(1)) {
    if (c == 'h') {
      r.help = true;
    } else if (c == 'V') {
      r.version = true;
    } else {
      note_error(r, unexpected(arg));
      return;
    }
  }
}

Reading read_arguments(const std::vector<std::string>& args, CommandTable table) {
  Reading r;
  bool options_end = false;
  for (size_t i = 0; i < args.size();) {
    const std::string& arg = args[i];
    if (options_end || arg == "-" || !arg.starts_with("-")) {
      read_positional(r, table, arg);
      ++i;
    } else if (arg == "--") {
      options_end = true;
      ++i;
    } else if (arg.starts_with("--")) {
      i += read_long_option(r, args, i);
    } else {
      read_short_options(r, arg);
      ++i;
    }
  }
  return r;
}

// The count of positional values against the subcommand's definition. A
// missing argument is named as the help names it.
std::string arity_error(const Subcommand& s, const std::vector<std::string>& values) {
  const size_t most = !s.first.name.empty() + !s.second.name.empty();
  if (!s.first.name.empty() && values.empty()) {
    return "the following required argument was not provided: " +
           std::string(s.first.name);
  }
  if (values.size() > most) {
    return "the following argument was not expected: " + values[most];
  }
  return "";
}

// Text values must be UTF-8; paths are taken byte for byte.
std::string encoding_error(const Subcommand& s, const std::vector<std::string>& values) {
  // A command without a required positional takes its first value as the
  // optional one.
  const std::string_view names[] = {s.first.name.empty() ? s.second.name : s.first.name,
                                    s.second.name};
  for (size_t i = 0; i < values.size(); ++i) {
    if (names[i] != "PATH" && !is_valid_utf8(values[i])) {
      return "invalid UTF-8 was detected in the value of " + std::string(names[i]);
    }
  }
  return "";
}

int show_help(CommandTable table, const std::vector<std::string>& values) {
  if (values.empty()) return finish(STDOUT_FILENO, cli::program_help(table), 0);
  const Subcommand* topic = find_subcommand(table, values[0]);
  if (topic == nullptr) return usage_error(unrecognised(table, values[0]));
  return finish(STDOUT_FILENO, cli::subcommand_help(*topic), 0);
}

}  // namespace

ParseOutcome parse_cli(const std::vector<std::string>& args, CommandTable table) {
  if (args.empty()) return finish(STDERR_FILENO, cli::program_help(table), 2);
  Reading r = read_arguments(args, table);
  // A request for the version or for help is answered whatever else the
  // line holds, the version first.
  if (r.version) return finish(STDOUT_FILENO, cli::VERSION_LINE, 0);
  if (r.help) {
    return finish(STDOUT_FILENO,
                  r.subcommand ? cli::subcommand_help(*r.subcommand) : cli::program_help(table), 0);
  }
  if (!r.error.empty()) return usage_error(r.error, r.subcommand);
  if (r.subcommand == nullptr) {
    return usage_error("a subcommand is required but one was not provided");
  }
  if (auto problem = arity_error(*r.subcommand, r.positionals); !problem.empty()) {
    return usage_error(problem, r.subcommand);
  }
  if (auto problem = encoding_error(*r.subcommand, r.positionals); !problem.empty()) {
    return usage_error(problem, r.subcommand);
  }
  if (r.subcommand == &cli::HELP_ROW) return show_help(table, r.positionals);
  return Cli{.root = std::move(r.root),
             .subcommand = r.subcommand,
             .values = std::move(r.positionals),
             .json = r.json,
             .non_interactive = r.non_interactive,
             .dry_run = r.dry_run,
             .allow_unsigned = r.allow_unsigned};
}

}  // namespace zelkon
