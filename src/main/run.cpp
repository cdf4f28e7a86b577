#include "main/run.h"

#include <unistd.h>

#include <cerrno>

#include "common/fs.h"
#include "main/dispatch.h"

namespace zelkon {

namespace {

// The whole text, or the system's error: a closed pipe or a full disk must
// not end in a reported success.
Status write_stream(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_os(errno);
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

int report(const Error& error) {
  (void)write_stream(STDERR_FILENO, format_report(error));
  return 1;
}

Result<std::string> result_text(const Json& document, bool pretty) {
  auto text = pretty ? to_pretty_text(document) : to_compact_text(document);
  if (text) *text += '\n';
  return text;
}

}  // namespace

int run(const std::vector<std::string>& args) {
  ParseOutcome parsed = parse_cli(args);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const Cli& cli = std::get<Cli>(parsed);

  const Paths paths = resolve_paths(cli.root);
  if (auto made = create_store_directories(paths); !made) {
    return report(made.error());
  }
  auto document = dispatch(cli, paths);
  if (!document) return report(document.error());
  auto text = result_text(*document, cli.json);
  if (!text) return report(text.error());
  if (auto written = write_stream(STDOUT_FILENO, *text); !written) {
    return report(written.error().wrap("cannot write the result to standard output"));
  }
  return 0;
}

}  // namespace zelkon
