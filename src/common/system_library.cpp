#include "common/system_library.h"

#ifndef ZELKON_LINKED_LIBRARIES

#include <bzlib.h>
#include <dlfcn.h>
#include <lzma.h>
#include <nettle/sha2.h>
#include <unistd.h>
#include <utf8proc.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <array>
#include <mutex>
#include <string>

#include "common/text.h"

namespace zelkon {

namespace {

// The sonames of the libraries whose headers the build used, which it
// read from those libraries.
const char* soname(SystemLibrary library) {
  switch (library) {
    case SystemLibrary::ZLIB: return ZELKON_SONAME_ZLIB;
    case SystemLibrary::BZIP2: return ZELKON_SONAME_BZIP2;
    case SystemLibrary::LZMA: return ZELKON_SONAME_LZMA;
    case SystemLibrary::ZSTD: return ZELKON_SONAME_ZSTD;
    case SystemLibrary::NETTLE: return ZELKON_SONAME_NETTLE;
    case SystemLibrary::UTF8PROC: return ZELKON_SONAME_UTF8PROC;
  }
  return "";
}

struct Opened {
  void* handle = nullptr;
  Status status;
};

Opened open_library(SystemLibrary library) {
  const char* name = soname(library);
  // Local: the library's names are found through its handle alone and
  // never stand in for another library's. It stays open to the end.
  void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    return {nullptr, fail(cat("cannot load ", name, ": ", reason ? reason : "unknown error"))};
  }
  return {handle, {}};
}

// The library, opened the first time it is asked for, from any thread.
const Opened& opened(SystemLibrary library) {
  struct Slot {
    std::once_flag once;
    Opened opened;
  };
  static std::array<Slot, 6> slots;  // one for each SystemLibrary
  Slot& slot = slots.at(static_cast<size_t>(library));
  std::call_once(slot.once, [&] { slot.opened = open_library(library); });
  return slot.opened;
}

// Where a function is called with no way to return an error: the report,
// and the run ends as a kill would end it. Callers that can report load
// the library first, so only a library that is missing a function its
// soname promises gets here.
[[noreturn]] void cannot_go_on(const Error& error) {
  const std::string report = format_report(error);
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, report.data(), report.size());
  ::_exit(1);
}

void* find_function(SystemLibrary library, const char* name) {
  const Opened& lib = opened(library);
  if (!lib.status) cannot_go_on(lib.status.error());
  void* function = ::dlsym(lib.handle, name);
  if (function == nullptr) {
    cannot_go_on(Error{cat("cannot load ", soname(library), ": it has no ", name), nullptr});
  }
  return function;
}

}  // namespace

Status load_library(SystemLibrary library) { return opened(library).status; }

}  // namespace zelkon

// The library's own function `name`, found the first time it is called.
#define ZELKON_FUNCTION(library, name)                                    \
  static const auto real = reinterpret_cast<decltype(&name)>(            \
      zelkon::find_function(zelkon::SystemLibrary::library, #name))

extern "C" {

int inflateInit2_(z_streamp stream, int window_bits, const char* version, int size) {
  ZELKON_FUNCTION(ZLIB, inflateInit2_);
  return real(stream, window_bits, version, size);
}
int inflate(z_streamp stream, int flush) {
  ZELKON_FUNCTION(ZLIB, inflate);
  return real(stream, flush);
}
int inflateEnd(z_streamp stream) {
  ZELKON_FUNCTION(ZLIB, inflateEnd);
  return real(stream);
}
uLong crc32(uLong crc, const Bytef* bytes, uInt length) {
  ZELKON_FUNCTION(ZLIB, crc32);
  return real(crc, bytes, length);
}

int BZ2_bzDecompressInit(bz_stream* stream, int verbosity, int small) {
  ZELKON_FUNCTION(BZIP2, BZ2_bzDecompressInit);
  return real(stream, verbosity, small);
}
int BZ2_bzDecompress(bz_stream* stream) {
  ZELKON_FUNCTION(BZIP2, BZ2_bzDecompress);
  return real(stream);
}
int BZ2_bzDecompressEnd(bz_stream* stream) {
  ZELKON_FUNCTION(BZIP2, BZ2_bzDecompressEnd);
  return real(stream);
}

lzma_ret lzma_code(lzma_stream* stream, lzma_action action) noexcept {
  ZELKON_FUNCTION(LZMA, lzma_code);
  return real(stream, action);
}
void lzma_end(lzma_stream* stream) noexcept {
  ZELKON_FUNCTION(LZMA, lzma_end);
  real(stream);
}
lzma_ret lzma_properties_decode(lzma_filter* filter, const lzma_allocator* allocator,
                                const uint8_t* properties, size_t size) noexcept {
  ZELKON_FUNCTION(LZMA, lzma_properties_decode);
  return real(filter, allocator, properties, size);
}
lzma_ret lzma_raw_decoder(lzma_stream* stream, const lzma_filter* filters) noexcept {
  ZELKON_FUNCTION(LZMA, lzma_raw_decoder);
  return real(stream, filters);
}
lzma_ret lzma_stream_decoder(lzma_stream* stream, uint64_t memory_limit,
                             uint32_t flags) noexcept {
  ZELKON_FUNCTION(LZMA, lzma_stream_decoder);
  return real(stream, memory_limit, flags);
}

ZSTD_DCtx* ZSTD_createDCtx(void) {
  ZELKON_FUNCTION(ZSTD, ZSTD_createDCtx);
  return real();
}
size_t ZSTD_freeDCtx(ZSTD_DCtx* context) {
  ZELKON_FUNCTION(ZSTD, ZSTD_freeDCtx);
  return real(context);
}
size_t ZSTD_DCtx_setParameter(ZSTD_DCtx* context, ZSTD_dParameter parameter, int value) {
  ZELKON_FUNCTION(ZSTD, ZSTD_DCtx_setParameter);
  return real(context, parameter, value);
}
size_t ZSTD_decompressStream(ZSTD_DCtx* context, ZSTD_outBuffer* output,
                             ZSTD_inBuffer* input) {
  ZELKON_FUNCTION(ZSTD, ZSTD_decompressStream);
  return real(context, output, input);
}
unsigned ZSTD_isError(size_t code) {
  ZELKON_FUNCTION(ZSTD, ZSTD_isError);
  return real(code);
}
ZSTD_ErrorCode ZSTD_getErrorCode(size_t code) {
  ZELKON_FUNCTION(ZSTD, ZSTD_getErrorCode);
  return real(code);
}

void nettle_sha256_init(struct sha256_ctx* context) {
  ZELKON_FUNCTION(NETTLE, nettle_sha256_init);
  real(context);
}
void nettle_sha256_update(struct sha256_ctx* context, size_t length, const uint8_t* bytes) {
  ZELKON_FUNCTION(NETTLE, nettle_sha256_update);
  real(context, length, bytes);
}
void nettle_sha256_digest(struct sha256_ctx* context, size_t length, uint8_t* digest) {
  ZELKON_FUNCTION(NETTLE, nettle_sha256_digest);
  real(context, length, digest);
}

utf8proc_category_t utf8proc_category(utf8proc_int32_t c) {
  ZELKON_FUNCTION(UTF8PROC, utf8proc_category);
  return real(c);
}
utf8proc_ssize_t utf8proc_encode_char(utf8proc_int32_t c, utf8proc_uint8_t* out) {
  ZELKON_FUNCTION(UTF8PROC, utf8proc_encode_char);
  return real(c, out);
}
utf8proc_ssize_t utf8proc_iterate(const utf8proc_uint8_t* text, utf8proc_ssize_t length,
                                  utf8proc_int32_t* c) {
  ZELKON_FUNCTION(UTF8PROC, utf8proc_iterate);
  return real(text, length, c);
}
utf8proc_int32_t utf8proc_tolower(utf8proc_int32_t c) {
  ZELKON_FUNCTION(UTF8PROC, utf8proc_tolower);
  return real(c);
}

}  // extern "C"

#else  // ZELKON_LINKED_LIBRARIES: a build linked with the libraries' archives

namespace zelkon {

Status load_library(SystemLibrary) { return {}; }

}  // namespace zelkon

#endif
