// The package installed on this machine with dpkg, used as a user would use
// it, and removed again. It needs root, and touches nothing it did not put
// there: where zelkon is already installed, it stands aside.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "packaging/package.h"

namespace zelkon::testing {
namespace {

namespace stdfs = std::filesystem;

// Test runs of other checkouts on this machine install the same package:
// they take turns.
class MachineWideTurn {
 public:
  MachineWideTurn() : fd_(open("/run/lock/zelkon-package-test", O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(flock(fd_, LOCK_EX), 0);
  }
  ~MachineWideTurn() { close(fd_); }

 private:
  int fd_;
};

bool dpkg_has_zelkon() {
  const RunResult r = run_program({"dpkg-query", "--show", "--showformat=${Status}", "zelkon"});
  return r.status == 0 && !r.out.ends_with(" not-installed");
}

// What `man` shows of a page, plain.
RunResult manual(const std::string& page) {
  return run_program({"man", "-P", "cat", page}, {.env = {{"MANWIDTH", "80"}}});
}

// Completes the last word of `line` with the installed bash completion and
// the installed zelkon; the candidates, one a line.
RunResult complete(const std::string& line) {
  const std::string driver = R"(
source /usr/share/bash-completion/completions/zelkon || exit 1
read -ra COMP_WORDS <<< "$0"
[[ "$0" == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE="$0"
COMP_POINT=${#COMP_LINE}
_zelkon zelkon "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
)";
  return run_program({"bash", "--norc", "--noprofile", "-c", driver, line},
                     {.env = {{"PATH", "/usr/bin:/bin"}}});
}

TEST(InstalledPackage, InstallsWorksAndRemovesCleanly) {
  if (geteuid() != 0) GTEST_SKIP() << "installing a package with dpkg needs root";
  const std::string deb = built_package();
  ASSERT_NE(deb, "");
  MachineWideTurn turn;
  if (dpkg_has_zelkon()) GTEST_SKIP() << "a zelkon package is installed here already";
  if (stdfs::exists("/usr/bin/zelkon")) GTEST_SKIP() << "/usr/bin/zelkon exists already";

  const RunResult installed = run_program({"dpkg", "--install", deb});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  // Removed again however the checks below end.
  struct Remover {
    ~Remover() {
      if (dpkg_has_zelkon()) (void)run_program({"dpkg", "--remove", "zelkon"});
    }
  } remover;

  const RunResult version = run_program({"zelkon", "--version"},
                                        {.env = {{"PATH", "/usr/bin:/bin"}}});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "zelkon " ZELKON_VERSION "\n");

  const RunResult page = manual("zelkon");
  EXPECT_EQ(page.status, 0) << page.err;
  EXPECT_NE(page.out.find("zelkon - manage the desktop widgets of the orvix shell"),
            std::string::npos) << page.out;
  const RunResult manifest_page = manual("zelkon-manifest");
  EXPECT_EQ(manifest_page.status, 0) << manifest_page.err;
  EXPECT_NE(manifest_page.out.find("zelkon-manifest - the manifest.json of a widget"),
            std::string::npos) << manifest_page.out;

  // The completion asks the installed zelkon for the store's widgets.
  TempDir dir;
  const std::string store = dir / "store";
  const RunResult added = run_program(
      {"/usr/bin/zelkon", "--root", store, "install", ZELKON_SOURCE_DIR "/examples/clock-1.0.0"});
  ASSERT_EQ(added.status, 0) << added.err;
  const RunResult commands = complete("zelkon ro");
  EXPECT_EQ(commands.status, 0) << commands.err;
  EXPECT_EQ(commands.out, "rollback\n");
  const RunResult ids = complete("zelkon --root " + store + " enable ");
  EXPECT_EQ(ids.status, 0) << ids.err;
  EXPECT_EQ(ids.out, "org.orvix.clock\n");

  const RunResult removed = run_program({"dpkg", "--remove", "zelkon"});
  EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
  EXPECT_FALSE(dpkg_has_zelkon());
  for (const char* path : {"/usr/bin/zelkon", "/usr/share/doc/zelkon",
                           "/usr/share/man/man1/zelkon.1.gz",
                           "/usr/share/bash-completion/completions/zelkon"}) {
    EXPECT_FALSE(stdfs::exists(path)) << path;
  }
}

}  // namespace
}  // namespace zelkon::testing
