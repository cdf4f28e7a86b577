/*
 * Reports PPMd as unavailable when the decoder is requested, before any read.
 */
#include "install/zip/ppmd.h"

namespace zelkon::zip {

Result<std::unique_ptr<ByteStream>> make_ppmd_decoder(ByteStream&, uint64_t) {
  return fail("PPMd decoding is not available yet");
}

}  // namespace zelkon::zip
