// An entry's data as the archive promises them: exactly the declared number
// of bytes, with the CRC-32 the central directory records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zip/stream.h"

namespace zelkon::zip {

// What the data must turn out to be.
struct DataPromise {
  std::string name;  // for messages
  uint64_t size = 0;
  uint32_t crc32 = 0;
};

// Reads the decompressed data from `decoded`, which reads from `compressed`
// (or `compressed` alone when `decoded` is null, for stored data). Data that
// run longer than promised are cut at the promised size and then fail, as do
// short data and a wrong CRC-32; the failure comes from the read that would
// otherwise have reported the end.
class EntryReader : public ByteStream {
 public:
  EntryReader(std::unique_ptr<ByteStream> compressed,
              std::unique_ptr<ByteStream> decoded, DataPromise promise);

  Result<size_t> read(std::span<uint8_t> buffer) override;

 private:
  Status check_end();

  // Declared first so that the decoder, which reads from it, goes first.
  std::unique_ptr<ByteStream> compressed_;
  std::unique_ptr<ByteStream> decoded_;
  ByteStream& data_;
  DataPromise promise_;
  uint64_t delivered_ = 0;
  uint32_t crc_ = 0;
  bool ended_ = false;
};

}  // namespace zelkon::zip
