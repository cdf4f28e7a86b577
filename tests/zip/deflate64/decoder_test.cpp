/*
 * Tests a Deflate64 decoder with streams compressed by 7zz, with streams built bit by bit, and
 * with randomly damaged copies of the former. Input goes into a MemoryStream, make_decoder() wraps
 * it, and read_all() drains the decoder into a vector or returns its first error. Valid and
 * malformed streams run twice, once in large pieces and once trickled, so that a decoder which
 * loses its place between reads is caught. StreamWriter packs the hand-made streams, and
 * literal_block() and zeros() build the longer dynamic headers for it. An error carries one of two
 * outer messages, and for damage a cause that names the exact fault.
 */
#include "zip/deflate64/decoder.h"

#include <gtest/gtest.h>
#include <nettle/sha2.h>

#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/memory_stream.h"
#include "support/temp_dir.h"

namespace zelkon::zip::deflate64 {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::MemoryStream;

// Serves both as the cap of read_all() and as the piece size of a MemoryStream that should not
// split its reads.
constexpr size_t NO_LIMIT = std::numeric_limits<size_t>::max();
const std::string TRUNCATED =
    "invalid Zip archive: Deflate64 data end too early";
const std::string DAMAGED = "invalid Zip archive: damaged Deflate64 data";

Bytes fixture(const std::string& name) {
  std::string s =
      testing::read_file(std::string(ZELKON_FIXTURES) + "/deflate64/" + name);
  return Bytes(s.begin(), s.end());
}

// What 7zz compressed into each fixture, as the generator recorded it.
struct Expected {
  std::string name;
  size_t size = 0;
  std::string sha256;
};

std::vector<Expected> expected_outputs() {
  std::istringstream lines(
      testing::read_file(std::string(ZELKON_FIXTURES) + "/deflate64/expected"));
  std::vector<Expected> all;
  // One object is reused for all lines and copied into the list. Reading ends at the first group
  // of three that does not parse, so names cannot contain spaces.
  Expected e;
  while (lines >> e.name >> e.size >> e.sha256) all.push_back(e);
  return all;
}

std::string sha256_hex(const Bytes& data) {
  // Nettle needs this order: init, any number of updates, then digest.
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, data.size(), data.data());
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof digest, digest);
  std::string hex;
  for (uint8_t b : digest) {
    // High half first, in lower case to match the recorded hashes: 0x3F gives "3f".
    hex += "0123456789abcdef"[b >> 4];
    hex += "0123456789abcdef"[b & 15];
  }
  return hex;
}

// Reads `stream` to its end or first error, with read buffers cycling
// through `sizes`; stops once more than `cap` bytes have come.
Result<Bytes> read_all(ByteStream& stream, std::vector<size_t> sizes,
                       size_t cap = NO_LIMIT) {
  Bytes out;
  for (size_t turn = 0;; ++turn) {
    // `sizes` must not be empty, and none may be 0, because a read into an empty buffer returns 0
    // and would pass for the end.
    size_t size = sizes[turn % sizes.size()];
    size_t old = out.size();
    // Grows the output first and reads straight into the new tail, then cuts off what was not
    // filled. With 10 bytes so far, a size of 7 and a read of 3, it goes to 17 and back to 13. The
    // span has to be made after the resize, which may move the storage.
    out.resize(old + size);
    Result<size_t> got = stream.read({out.data() + old, size});
    if (!got) return fail(got.error());
    out.resize(old + *got);
    // The cap is tested after the read, so the result can exceed it by up to one buffer. Stopping
    // there counts as success, not as an error.
    if (*got == 0 || out.size() > cap) return out;
  }
}

Result<Bytes> decode(const Bytes& input) {
  MemoryStream source(input);
  // The temporary decoder lives until the end of the full expression, and so throughout
  // read_all().
  return read_all(*make_decoder(source), {1 << 20});
}

// The same through a source that hands out one byte per read, into read
// buffers of a few bytes.
Result<Bytes> decode_trickled(const Bytes& input) {
  MemoryStream source(input, 1);
  // One cycle asks for 4170 bytes in uneven steps, so reads end inside matches and blocks at
  // shifting places.
  return read_all(*make_decoder(source), {1, 2, 3, 7, 64, 4093});
}

TEST(Deflate64Fixtures, DecodeToWhat7zzCompressed) {
  std::vector<Expected> all = expected_outputs();
  // Without this an empty list would let the loop below pass with nothing tested.
  ASSERT_FALSE(all.empty());
  for (const Expected& e : all) {
    SCOPED_TRACE(e.name);
    Bytes input = fixture(e.name + ".d64");
    Result<Bytes> whole = decode(input);
    ASSERT_TRUE(whole) << whole.error().message;
    EXPECT_EQ(whole->size(), e.size);
    EXPECT_EQ(sha256_hex(*whole), e.sha256);

    Result<Bytes> trickled = decode_trickled(input);
    ASSERT_TRUE(trickled) << trickled.error().message;
    // The whole output has been checked against the hash by now, so equality is enough for the
    // trickled one.
    EXPECT_TRUE(*trickled == *whole);
  }
}

// Writes a stream as Deflate packs it: fields least significant bit first,
// Huffman codes most significant bit first.
class StreamWriter {
 public:
  // For plain fields such as lengths and extra bits: bits(1, 2) writes a 1 and then a 0.
  StreamWriter& bits(uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) put_bit(value >> i & 1);
    return *this;
  }
  StreamWriter& code(uint32_t code, unsigned length) {
    for (unsigned i = length; i-- > 0;) put_bit(code >> i & 1);
    return *this;
  }
  StreamWriter& raw(const Bytes& data) {
    // Marks the last byte as full, which leaves its unused bits zero and makes the next bit start
    // a new byte.
    bit_ = 8;
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
  }

  StreamWriter& block(bool final, unsigned type) {
    return bits(final, 1).bits(type, 2);
  }
  StreamWriter& stored_block(bool final, const Bytes& data) {
    block(final, 0);
    // Stored data is byte-aligned, so the rest of the byte with the 3-bit header is skipped before
    // the length.
    bit_ = 8;
    // At most 65535, as the length has 16 bits. Two bytes of data give 0x0002 and the complement
    // 0xFFFD, written as 02 00 FD FF.
    uint32_t size = uint32_t(data.size());
    return bits(size, 16).bits(~size & 0xFFFF, 16).raw(data);
  }
  // With sym(256) added, a final block is the bits 1, 1, 0 and seven zeros, which pack into the
  // bytes 03 00.
  StreamWriter& fixed_block(bool final) { return block(final, 1); }
  // A literal/length symbol in the fixed code.
  StreamWriter& sym(unsigned s) {
    // Each range starts at its own first code: 'a' is 97, so it becomes 0x30 + 97 = 0x91 in 8
    // bits, and 285 becomes 0xC0 + 5 = 0xC5. Symbols 286 and 287 have codes as well, which lets a
    // test write them although a decoder must refuse them.
    if (s < 144) return code(0x30 + s, 8);
    if (s < 256) return code(0x190 + s - 144, 9);
    if (s < 280) return code(s - 256, 7);
    return code(0xC0 + s - 280, 8);
  }
  // A distance symbol in the fixed code.
  StreamWriter& dist(unsigned s) { return code(s, 5); }

  // A dynamic block header. Its code-length code gives symbols 0-12 four
  // bits and 13-18 five (a complete code), so `lengths` may hold any
  // sequence of code-length symbols.
  struct Run {
    unsigned symbol;
    unsigned extra = 0;  // the repeat count's extra bits for 16, 17, 18
  };
  // `lengths` runs through the literal/length codes and on into the distance codes as one
  // sequence. The counts are stored less their minimum, so litlen_count must be at least 257 and
  // distance_count at least 1.
  StreamWriter& dynamic_block(bool final, unsigned litlen_count,
                              unsigned distance_count,
                              const std::vector<Run>& lengths) {
    block(final, 2)
        .bits(litlen_count - 257, 5)
        .bits(distance_count - 1, 5)
        .bits(19 - 4, 4);
    // The format fixes this order, and all 19 lengths are sent. Thirteen codes of 4 bits and six
    // of 5 fill the code space exactly: 13/16 + 6/32 = 1.
    for (unsigned s :
         {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15}) {
      bits(s <= 12 ? 4 : 5, 3);
    }
    for (Run r : lengths) {
      if (r.symbol <= 12) {
        code(r.symbol, 4);
      } else {
        // Canonical codes continue from the shorter ones: after the 4-bit codes 0 to 12 the next
        // is 13, which doubled gives 26 as the first 5-bit code. Symbol 18 gets 31, the last one.
        code(26 + r.symbol - 13, 5);
      }
      if (r.symbol >= 16)
        bits(r.extra, r.symbol == 16 ? 2 : r.symbol == 17 ? 3 : 7);
    }
    return *this;
  }

  Bytes bytes() const { return bytes_; }

 private:
  void put_bit(unsigned bit) {
    if (bit_ == 8) {
      bytes_.push_back(0);
      bit_ = 0;
    }
    // `bit` must be 0 or 1. After the eighth bit bit_ is 8, and the next call opens a new byte.
    bytes_.back() |= uint8_t(bit << bit_++);
  }

  Bytes bytes_;
  // Starts at 8 so that the first bit adds a byte before back() is used on the empty vector.
  unsigned bit_ = 8;  // bits used of the last byte
};

using Run = StreamWriter::Run;

// Code-length symbols for `n` zero lengths.
std::vector<Run> zeros(unsigned n) {
  // Symbol 18 stands for 11 to 138 zeros and 17 for 3 to 10, each storing the count less its
  // minimum; one or two left over are written singly. For 158 this gives {18, 127} for 138 zeros
  // and {18, 9} for the other 20.
  std::vector<Run> runs;
  for (; n >= 11; n -= std::min(n, 138u))
    runs.push_back({18, std::min(n, 138u) - 11});
  for (; n >= 3; n -= std::min(n, 10u))
    runs.push_back({17, std::min(n, 10u) - 3});
  for (; n > 0; --n) runs.push_back({0});
  return runs;
}

std::vector<Run> operator+(std::vector<Run> a, const std::vector<Run>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A final dynamic block whose literal/length code gives 'a' the code 0,
// end-of-block 10 and length code 257 (length 3) 11, followed by the
// distance code lengths `distance_lengths`.
StreamWriter literal_block(const std::vector<Run>& distance_lengths) {
  // The lengths must add up to the 258 announced below: 97 zeros, one for 'a', 158 zeros, and one
  // each for symbols 256 and 257.
  std::vector<Run> litlen = zeros('a') + std::vector<Run>{{1}} +
                            zeros(255 - 'a') + std::vector<Run>{{2}, {2}};
  StreamWriter w;
  // One distance code is announced, so `distance_lengths` must describe exactly one length.
  w.dynamic_block(true, 258, 1, litlen + distance_lengths);
  return w;
}

// Applies an LZ77 match to `out`, as the decoder should.
Bytes with_match(Bytes out, size_t length, size_t distance) {
  // Copies byte by byte, so a match may overlap its own output: "a" with length 3 and distance 1
  // becomes "aaaa". The distance must lie between 1 and the current size.
  for (size_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
  return out;
}

Bytes pattern(size_t size) {
  Bytes p(size);
  // i * 7 alone would repeat every 256 bytes. The second term shifts it, so p[0] is 0 but p[256]
  // is 1, and a copy from 256 bytes off shows.
  for (size_t i = 0; i < size; ++i) p[i] = uint8_t(i * 7 + i / 251);
  return p;
}

struct ValidCase {
  const char* name;
  Bytes input;
  Bytes output;
};

std::vector<ValidCase> valid_cases() {
  Bytes history = pattern(65536);
  // The first match starts at index 0, the farthest that distance 65536 can reach; the second
  // starts at 65546 - 32769 = 32777.
  Bytes far = with_match(with_match(history, 10, 65536), 3, 32769);
  return {
      {"empty fixed block", {0x03, 0x00}, {}},
      {"empty stored block", {0x01, 0x00, 0x00, 0xFF, 0xFF}, {}},
      {"bytes after the final block are ignored", {0x03, 0x00, 0xDE, 0xAD}, {}},
      {"match reaching back into a stored block",
       [] {
         StreamWriter w;
         // The history carries over from one block to the next, and the match is longer than its
         // distance, so it also repeats bytes it has just written.
         w.stored_block(false, {'a', 'b', 'c'}).fixed_block(true);
         w.sym(260).dist(2);  // length 6, distance 3
         return w.sym(256).bytes();
       }(),
       {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'}},
      // Length code 285 is 3 plus 16 extra bits in Deflate64, not 258.
      {"length code 285 at its longest and shortest",
       [] {
         StreamWriter w;
         w.fixed_block(true).sym('x');
         w.sym(285).bits(65535, 16).dist(0);  // length 65538, distance 1
         w.sym(285).bits(0, 16).dist(0);      // length 3, distance 1
         return w.sym(256).bytes();
       }(),
       Bytes(1 + 65538 + 3, 'x')},
      {"distance codes 31 and 30",
       [&] {
         StreamWriter w;
         // A stored block holds at most 65535 bytes, so the 65536 bytes of history need a second
         // block for the last one.
         w.stored_block(false, Bytes(history.begin(), history.end() - 1));
         w.stored_block(false, {history.back()}).fixed_block(true);
         // The extra bits follow the code they belong to. Code 31 starts at 49153, and 49153 +
         // 16383 = 65536.
         w.sym(264).dist(31).bits(16383, 14);  // length 10, distance 65536
         w.sym(257).dist(30).bits(0, 14);      // length 3, distance 32769
         return w.sym(256).bytes();
       }(),
       far},
      {"dynamic block without distance codes",
       literal_block(zeros(1)).code(0, 1).code(0, 1).code(2, 2).bytes(),
       {'a', 'a'}},
      // 'a', then length 3 at distance 1.
      {"dynamic block with a single one-bit distance code",
       literal_block({{1}}).code(0, 1).code(3, 2).code(0, 1).code(2, 2).bytes(),
       {'a', 'a', 'a', 'a'}},
  };
}

TEST(Deflate64HandMade, ValidStreamsDecode) {
  for (const ValidCase& c : valid_cases()) {
    SCOPED_TRACE(c.name);
    for (bool trickle : {false, true}) {
      Result<Bytes> out = trickle ? decode_trickled(c.input) : decode(c.input);
      ASSERT_TRUE(out) << out.error().message;
      EXPECT_TRUE(*out == c.output) << "got " << out->size() << " bytes";
    }
  }
}

TEST(Deflate64HandMade, ReadsAfterTheEndKeepReturningZero) {
  // A final stored block of length 2 with its complement 0xFFFD. The 0x55 behind it must never
  // come out as data.
  MemoryStream source({0x01, 0x02, 0x00, 0xFD, 0xFF, 'h', 'i', 0x55});
  auto decoder = make_decoder(source);
  uint8_t buffer[16];
  ASSERT_EQ(decoder->read(buffer), 2u);
  EXPECT_EQ(decoder->read(buffer), 0u);
  EXPECT_EQ(decoder->read(buffer), 0u);
}

struct MalformedCase {
  const char* name;
  Bytes input;
  // The message expected in the error's cause. "unexpected end of input" also marks the cases that
  // must report truncation.
  const char* reason;
};

std::vector<MalformedCase> malformed_cases() {
  // One-bit codes for 'a' and end-of-block make a complete code, so the cases that use this can
  // fail only at the distance code.
  const std::vector<Run> literal_and_end = zeros('a') + std::vector<Run>{{1}} +
                                           zeros(255 - 'a') +
                                           std::vector<Run>{{1}};
  // A code is over-subscribed when its lengths need more than the whole code space, as three
  // one-bit codes do, and incomplete when they leave some free, as a lone two-bit code does. A
  // lone one-bit distance code is the exception: its block is accepted, and an error comes only if
  // the data uses the unassigned half.
  return {
      {"block type 3", {0x07}, "invalid block type"},
      {"no input", {}, "unexpected end of input"},
      // Zero bits past the end would read as the fixed end-of-block code.
      {"fixed block cut before its end",
       StreamWriter().fixed_block(true).sym('a').bytes(),
       "unexpected end of input"},
      {"stored block cut short",
       {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a', 'b'},
       "unexpected end of input"},
      {"stored header cut short",
       {0x01, 0x05, 0x00},
       "unexpected end of input"},
      {"no final block",
       {0x00, 0x00, 0x00, 0xFF, 0xFF},
       "unexpected end of input"},
      {"7zz stream cut short",
       [] {
         Bytes b = fixture("text.d64");
         // Needs a fixture of more than 1000 bytes: resize() would pad a shorter one with zeros.
         b.resize(1000);
         return b;
       }(),
       "unexpected end of input"},
      {"stored length and complement disagree",
       {0x01, 0x05, 0x00, 0xFB, 0xFF, 'a', 'b', 'c', 'd', 'e'},
       "stored block length does not match its complement"},
      {"distance beyond the output",
       [] {
         StreamWriter w;
         w.fixed_block(true).sym('a');
         w.sym(257).dist(1);  // length 3, distance 2
         return w.sym(256).bytes();
       }(),
       "distance too far back"},
      {"match before any output",
       StreamWriter().fixed_block(true).sym(257).dist(0).sym(256).bytes(),
       "distance too far back"},
      {"fixed literal/length symbol 286",
       StreamWriter().fixed_block(true).sym(286).sym(256).bytes(),
       "invalid literal/length code"},
      // The counts: 257 + 30 literal/length codes, 1 distance code, 19
      // code-length code lengths.
      {"more than 286 literal/length codes",
       StreamWriter().block(true, 2).bits(30, 5).bits(0, 5).bits(15, 4).bytes(),
       "too many literal/length codes"},
      {"over-subscribed code-length code",
       [] {
         StreamWriter w;
         w.block(true, 2).bits(0, 5).bits(0, 5).bits(15, 4);
         // Nineteen codes of one bit, where only two can exist.
         for (int i = 0; i < 19; ++i) w.bits(1, 3);  // all one bit long
         return w.bytes();
       }(),
       "over-subscribed code-length code"},
      {"incomplete code-length code",
       [] {
         StreamWriter w;
         // The four lengths sent are those for 16, 17, 18 and 0, the first in the fixed order.
         w.block(true, 2).bits(0, 5).bits(0, 5).bits(0, 4);  // 4 lengths
         w.bits(0, 3).bits(0, 3).bits(0, 3);  // none for 16, 17, 18
         w.bits(1, 3);                        // one bit for 0
         // Spare zero bits, so that the input does not stop right behind the header.
         return w.bits(0, 8).bytes();
       }(),
       "incomplete code-length code"},
      {"repeat before any code length",
       StreamWriter().dynamic_block(true, 257, 1, {{16, 0}}).bytes(),
       "code length repeat with no previous length"},
      {"code lengths run past the last code",
       StreamWriter()
           .dynamic_block(true, 257, 1, {{18, 127}, {18, 127}})
           .bytes(),
       "code lengths run past the last code"},
      {"no end-of-block code",
       StreamWriter().dynamic_block(true, 257, 1, zeros(258)).bytes(),
       "missing end-of-block code"},
      {"over-subscribed literal/length code",
       StreamWriter()
           .dynamic_block(true, 257, 1,
                          std::vector<Run>{{1}, {16, 0}} + zeros(252) +
                              std::vector<Run>{{1}} + zeros(1))
           .bytes(),
       "over-subscribed literal/length code"},
      {"incomplete literal/length code",
       StreamWriter()
           .dynamic_block(true, 257, 1,
                          zeros('a') + std::vector<Run>{{2}} +
                              zeros(255 - 'a') + std::vector<Run>{{2}} +
                              zeros(1))
           .bytes(),
       "incomplete literal/length code"},
      {"over-subscribed distance code",
       StreamWriter()
           .dynamic_block(true, 257, 3,
                          literal_and_end + std::vector<Run>{{1}, {1}, {1}})
           .bytes(),
       "over-subscribed distance code"},
      {"incomplete distance code",
       StreamWriter()
           .dynamic_block(true, 257, 1, literal_and_end + std::vector<Run>{{2}})
           .bytes(),
       "incomplete distance code"},
      {"match with no distance codes",
       literal_block(zeros(1)).code(0, 1).code(3, 2).bits(0, 8).bytes(),
       "invalid distance code"},
      {"unused code of a one-bit distance code",
       literal_block({{1}}).code(0, 1).code(3, 2).code(1, 1).bits(0, 8).bytes(),
       "invalid distance code"},
  };
}

TEST(Deflate64HandMade, MalformedStreamsFailAndStayFailed) {
  for (const MalformedCase& c : malformed_cases()) {
    SCOPED_TRACE(c.name);
    for (bool trickle : {false, true}) {
      MemoryStream source(c.input, trickle ? 1 : NO_LIMIT);
      auto decoder = make_decoder(source);
      Result<Bytes> out =
          read_all(*decoder, {trickle ? size_t(3) : size_t(4096)});
      ASSERT_FALSE(out) << "decoded " << out->size() << " bytes";
      // Data that stop early say so; other damage names what was met.
      const bool cut = std::string(c.reason) == "unexpected end of input";
      const std::string& message = cut ? TRUNCATED : DAMAGED;
      EXPECT_EQ(out.error().message, message);
      if (!cut) {
        // Guards the dereference on the next line.
        ASSERT_TRUE(out.error().cause);
        EXPECT_EQ(out.error().cause->message, c.reason);
      }
      // The error has to stick: a later read that returned 0 would pass the damaged stream off as
      // one that ended normally.
      uint8_t buffer[8];
      Result<size_t> again = decoder->read(buffer);
      ASSERT_FALSE(again);
      EXPECT_EQ(again.error().message, message);
    }
  }
}

// Fails at every read with a text that matches neither of the decoder's own messages.
class FailingStream : public ByteStream {
 public:
  Result<size_t> read(std::span<uint8_t>) override {
    return fail("disk on fire");
  }
};

TEST(Deflate64HandMade, SourceErrorsPassThrough) {
  FailingStream source;
  auto decoder = make_decoder(source);
  uint8_t buffer[8];
  Result<size_t> got = decoder->read(buffer);
  ASSERT_FALSE(got);
  // The source's error arrives as it is, and is not reported as truncated or damaged data.
  EXPECT_EQ(got.error().message, "disk on fire");
}

// Damaged copies of real streams must end in data or an error; under the
// sanitizers this shows that no damage leads the decoder out of bounds.
TEST(Deflate64Mutations, DamagedStreamsEndInDataOrError) {
  const Bytes sources[] = {fixture("text.d64"), fixture("far.d64"),
                           fixture("stored.d64"), fixture("short.d64")};
  // With a fixed seed the standard defines this sequence exactly, so a failing round number can be
  // run again.
  std::mt19937 random(20261216);
  for (int round = 0; round < 400; ++round) {
    // 4 and 3 share no factor, so any 12 rounds in a row pair each source with both kinds of
    // damage.
    Bytes input = sources[round % 4];
    bool cut = round % 3 == 0;
    if (cut) {
      // Leaves between 0 and size - 1 bytes, so at least one is lost. The strict check below
      // relies on fixtures whose final block reaches into their last byte.
      input.resize(random() % input.size());
    } else {
      for (unsigned flips = 1 + random() % 4; flips > 0; --flips) {
        // Half the damage lands in the first block header.
        size_t reach =
            random() % 2 ? std::min<size_t>(input.size(), 64) : input.size();
        // The mask is 1 to 255, never 0, so each hit changes its byte.
        input[random() % reach] ^= uint8_t(1 + random() % 255);
      }
    }
    SCOPED_TRACE(::testing::Message() << "round " << round);
    MemoryStream source(input);
    // The cap of 16 MiB bounds a round, since a few damaged bytes can ask for matches of up to
    // 65538 bytes each.
    Result<Bytes> out =
        read_all(*make_decoder(source), {65536}, 16 << 20);
    if (cut) {
      ASSERT_FALSE(out);
      EXPECT_EQ(out.error().message, TRUNCATED);
    } else if (!out) {
      // A changed byte can still decode to other data, which nothing at this level can notice, so
      // success is accepted too.
      EXPECT_TRUE(out.error().message == DAMAGED ||
                  out.error().message == TRUNCATED)
          << out.error().message;
    }
  }
}

}  // namespace
}  // namespace zelkon::zip::deflate64
