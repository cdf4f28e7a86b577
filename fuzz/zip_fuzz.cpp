// libFuzzer target: the input is an archive, extracted into a fresh
// directory. Beyond the sanitizers' checks it asserts the one promise that
// matters most: nothing appears outside the destination.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/fs.h"
#include "install/extract.h"

namespace {

const std::string& work_dir() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base && *base ? base : "/tmp") + "/zelkon-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zelkon;
  const std::string archive = fs::join(work_dir(), "in.zip");
  const std::string out = fs::join(work_dir(), "out");
  {
    auto fd = fs::open(archive, O_WRONLY | O_CREAT | O_TRUNC);
    if (!fd) std::abort();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!fs::write_to_file(fd->get(), bytes)) std::abort();
  }
  if (!fs::make_directory(out)) std::abort();
  (void)extract_archive(archive, out);
  if (!fs::remove_tree(out)) std::abort();

  auto left = fs::list_directory(work_dir());
  if (!left || left->size() != 1 || (*left)[0].name != "in.zip") {
    std::fprintf(stderr, "extraction wrote outside its destination\n");
    std::abort();
  }
  return 0;
}
