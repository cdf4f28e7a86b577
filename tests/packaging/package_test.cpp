// What the Debian package holds and how Debian's own tools judge it.
#include <gtest/gtest.h>

#include <set>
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
  // Nor any tag below warning: each would be a decision for a person to judge.
  EXPECT_EQ(r.out, "");
}

// The libraries that read what strangers send, and the rest that the
// system updates, are the system's shared libraries, named in the binary
// for the loader and for dpkg-shlibdeps; libstdc++ and libgcc are linked in.
TEST_F(UnpackedPackage, BinaryLinksTheSystemsSharedLibraries) {
  const std::string zelkon = file("usr/bin/zelkon");
  const RunResult dynamic = run_program({"readelf", "--dynamic", zelkon});
  ASSERT_EQ(dynamic.status, 0) << dynamic.err;
  std::set<std::string> needed;
  for (const std::string& line : lines_of(dynamic.out)) {
    if (line.find("(NEEDED)             Shared library: [") == std::string::npos) continue;
    const size_t from = line.find('[') + 1;
    needed.insert(line.substr(from, line.find(']') - from));
  }
  for (const char* soname : {"libc.so.6", "libz.so.1", "libbz2.so.1.0", "liblzma.so.5",
                             "libzstd.so.1", "libnettle.so.8", "libutf8proc.so.2",
                             "libsodium.so.23"}) {
    EXPECT_TRUE(needed.contains(soname)) << soname << " in\n" << dynamic.out;
  }
  for (const std::string& soname : needed) {
    EXPECT_FALSE(soname.starts_with("libstdc++") || soname.starts_with("libgcc")) << soname;
  }

  const RunResult version = run_program({zelkon, "--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "zelkon " ZELKON_VERSION "\n");

  // The packaged binary decodes every method that a library decodes: these
  // archives hold no manifest, which is found missing only once every entry
  // was extracted and checked.
  TempDir dir;
  for (const char* archive : {"method-deflate.zip", "method-bzip2.zip", "method-lzma-eos.zip",
                              "method-xz.zip", "method-zstd.zip"}) {
    const std::string path = ZELKON_FIXTURES "/zip/" + std::string(archive);
    const RunResult r = run_program({zelkon, "--root", dir / "store", "install", path});
    EXPECT_TRUE(r.err.starts_with("Error: missing manifest.json in " + path + "\n")) << r.err;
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
