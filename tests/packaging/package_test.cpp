// What the Debian package holds and how Debian's own tools judge it.
#include <gtest/gtest.h>

#include <sstream>

#include "packaging/package.h"

namespace zelkon::testing {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Package, LintianFindsNoErrorAndNoWarning) {
  const std::string deb = built_package();
  ASSERT_NE(deb, "");
  const RunResult r = run_program({"lintian", "--pedantic", "-E", "-I", deb});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  for (const std::string& line : lines_of(r.out)) {
    EXPECT_FALSE(line.starts_with("E: ") || line.starts_with("W: ")) << line;
  }
  // Each tag below warning is a decision; a new one is for a person to judge.
  for (const std::string& line : lines_of(r.out)) {
    EXPECT_TRUE(line.ends_with("hardening-no-bindnow [usr/bin/zelkon]")) << line;
  }
}

// The loader loads the C library alone at start; libstdc++ is linked in.
// The libraries that read what strangers send, and the rest that the
// system updates, are the system's, each opened by the command that needs
// it.
TEST_F(UnpackedPackage, BinaryOpensTheSystemsSharedLibrariesWhenItNeedsThem) {
  const std::string zelkon = file("usr/bin/zelkon");
  const RunResult dynamic = run_program({"readelf", "--dynamic", zelkon});
  ASSERT_EQ(dynamic.status, 0) << dynamic.err;
  std::vector<std::string> needed;
  for (const std::string& line : lines_of(dynamic.out)) {
    const size_t name = line.find("(NEEDED)             Shared library: [");
    if (name != std::string::npos) needed.push_back(line.substr(line.find('[') + 1));
  }
  // libsodium, linked the ordinary way, the C library, and the loader
  // itself, which the C library's own functions call.
  ASSERT_EQ(needed.size(), 3u) << dynamic.out;
  EXPECT_EQ(needed[0], "libsodium.so.23]");
  EXPECT_EQ(needed[1], "libc.so.6]");
  EXPECT_TRUE(needed[2].starts_with("ld-linux")) << needed[2];

  const RunResult version = run_program({zelkon, "--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "zelkon " ZELKON_VERSION "\n");

  // The loader's own account of what each command opened, and from where.
  TempDir dir;
  const std::string store = dir / "store";
  const std::string zip = ZELKON_FIXTURES "/zip/";
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> opened;
  } cases[] = {
      {{"list"}, {}},
      {{"install", ZELKON_SOURCE_DIR "/examples/clock-1.0.0"}, {"libnettle.so.8"}},
      {{"search", "clock"}, {"libutf8proc.so.2"}},
      {{"install", zip + "method-deflate.zip"}, {"libz.so.1"}},
      {{"install", zip + "method-bzip2.zip"}, {"libz.so.1", "libbz2.so.1.0"}},
      {{"install", zip + "method-xz.zip"}, {"libz.so.1", "liblzma.so.5"}},
      {{"install", zip + "method-zstd.zip"}, {"libz.so.1", "libzstd.so.1"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{zelkon, "--root", store};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_program(args, {.env = {{"LD_DEBUG", "files"}}});
    EXPECT_EQ(r.err.find("cannot load"), std::string::npos) << r.err;
    size_t opened = 0;
    for (size_t at = 0; (at = r.err.find("dynamically loaded by", at)) != std::string::npos;
         ++at) {
      ++opened;
    }
    EXPECT_EQ(opened, c.opened.size()) << c.args[0] << ":\n" << r.err;
    for (const std::string& soname : c.opened) {
      EXPECT_NE(r.err.find("file=" + soname + " [0];  dynamically loaded by " + zelkon),
                std::string::npos) << soname << ":\n" << r.err;
    }
  }
}

TEST_F(UnpackedPackage, BinaryIsStrippedAsDebianStripsIt) {
  const RunResult sections = run_program({"readelf", "--section-headers", "--wide",
                                          file("usr/bin/zelkon")});
  ASSERT_EQ(sections.status, 0) << sections.err;
  for (const char* unneeded : {" .comment ", " .note ", " .symtab ", " .debug_info "}) {
    EXPECT_EQ(sections.out.find(unneeded), std::string::npos) << unneeded;
  }
}

TEST(Package, DependsOnThePackagesOfItsLibraries) {
  const std::string deb = built_package();
  ASSERT_NE(deb, "");
  const std::string depends = control_field(deb, "Depends");
  for (const char* package : {"zlib1g", "libbz2-1.0", "liblzma5", "libzstd1", "libnettle8",
                              "libutf8proc2", "libsodium23", "libc6"}) {
    EXPECT_NE(depends.find(package), std::string::npos) << package << " in " << depends;
  }
}

// The Expat licence text of the copyright file, unfolded from its
// paragraph: one leading space off every line, a lone dot an empty line.
std::string expat_text(const std::string& copyright) {
  const std::string heading = "\nLicense: Expat\n";
  size_t at = copyright.rfind(heading);
  if (at == std::string::npos) return "";
  std::string text;
  for (const std::string& line : lines_of(copyright.substr(at + heading.size()))) {
    if (!line.starts_with(" ")) break;
    text += (line == " ." ? "" : line.substr(1)) + "\n";
  }
  return text;
}

TEST_F(UnpackedPackage, CarriesTheLicenceAndTheChangelog) {
  const std::string copyright = read_file(file("usr/share/doc/zelkon/copyright"));
  EXPECT_TRUE(copyright == read_file(ZELKON_SOURCE_DIR "/debian/copyright"))
      << "the packaged copyright file differs from debian/copyright";
  EXPECT_TRUE(copyright.starts_with(
      "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
  // The same licence as the project's own LICENSE.
  const std::string licence = read_file(ZELKON_SOURCE_DIR "/LICENSE");
  const std::string terms = expat_text(copyright);
  ASSERT_TRUE(terms.starts_with("Permission is hereby granted")) << terms;
  EXPECT_TRUE(licence.ends_with("\n\n" + terms)) << terms;
  EXPECT_NE(licence.find("\nCopyright (c) 2026 The zelkon developers\n"), std::string::npos);

  const RunResult changelog =
      run_program({"gzip", "-dc", file("usr/share/doc/zelkon/changelog.gz")});
  EXPECT_EQ(changelog.status, 0) << changelog.err;
  EXPECT_TRUE(changelog.out == read_file(ZELKON_SOURCE_DIR "/debian/changelog"))
      << "the packaged changelog differs from debian/changelog";
  // Its latest entry is the version packaged.
  const RunResult latest = run_program(
      {"dpkg-parsechangelog", "-l", ZELKON_SOURCE_DIR "/debian/changelog", "-S", "Version"});
  EXPECT_EQ(latest.status, 0) << latest.err;
  EXPECT_EQ(latest.out, control_field(deb_, "Version") + "\n");
  EXPECT_EQ(latest.out, ZELKON_VERSION "\n");
}

}  // namespace
}  // namespace zelkon::testing
