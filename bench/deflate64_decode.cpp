// Decodes a raw Deflate64 stream (an entry's data cut out of a ZIP archive)
// into a file, for timing the decoder against `7zz x` on the same archive.
// Usage: deflate64_decode INPUT OUTPUT
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "zip/deflate64/decoder.h"

namespace {

class FileStream : public zelkon::zip::ByteStream {
 public:
  explicit FileStream(int fd) : fd_(fd) {}
  zelkon::Result<size_t> read(std::span<uint8_t> buffer) override {
    ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n < 0) return zelkon::fail_os(errno);
    return size_t(n);
  }

 private:
  int fd_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: deflate64_decode INPUT OUTPUT\n");
    return 2;
  }
  int in = ::open(argv[1], O_RDONLY);
  int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in < 0 || out < 0) {
    std::perror("open");
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  FileStream source(in);
  auto decoder = zelkon::zip::deflate64::make_decoder(source);
  std::vector<uint8_t> buffer(64 * 1024);
  size_t total = 0;
  for (;;) {
    zelkon::Result<size_t> got = decoder->read(buffer);
    if (!got) {
      std::fprintf(stderr, "%s\n", got.error().message.c_str());
      return 1;
    }
    if (*got == 0) break;
    if (::write(out, buffer.data(), *got) != ssize_t(*got)) {
      std::perror("write");
      return 1;
    }
    total += *got;
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  std::fprintf(stderr, "%zu bytes in %.3f s (%.1f MB/s)\n", total, seconds,
               total / seconds / 1e6);
  return ::close(out) == 0 ? 0 : 1;
}
