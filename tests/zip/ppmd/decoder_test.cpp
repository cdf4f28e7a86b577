/*
 * Runs the PPMd decoder over coded fixtures and hand-made or damaged input, checking the bytes it
 * yields and the errors it reports. Most tests go through `decode`, which wraps the input in a
 * `PpmdTestSource`, builds a decoder for a declared size and reads until a zero count or an error,
 * giving an `Outcome` that keeps the bytes from before the failure. Expected output is read from a
 * payload file or regenerated in code, so the generators and their lengths must stay in step with
 * the stored `.ppmd` files.
 */
#include "zip/ppmd/decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

namespace zelkon::zip::ppmd {
namespace {

// Serves `data` at most `chunk` bytes per read, and fails once `fail_at`
// bytes have been served.
class PpmdTestSource : public ByteStream {
 public:
  explicit PpmdTestSource(std::string data, size_t chunk = SIZE_MAX,
                          size_t fail_at = SIZE_MAX)
      : data_(std::move(data)), chunk_(chunk), fail_at_(fail_at) {}

  // A return of 0 means the data is used up. `served_` never passes `data_.size()` or `fail_at_`,
  // so neither subtraction can wrap. If `fail_at_` equals the data size, the read after the last
  // byte fails instead of reporting the end; if it is larger, the failure never comes. Once
  // reached, the failure repeats on every later call, because `served_` stops moving.
  Result<size_t> read(std::span<uint8_t> buffer) override {
    if (served_ >= fail_at_) return fail("disk on fire");
    const size_t n = std::min({buffer.size(), chunk_, data_.size() - served_,
                               fail_at_ - served_});
    std::memcpy(buffer.data(), data_.data() + served_, n);
    served_ += n;
    return n;
  }

 private:
  std::string data_;
  size_t chunk_;
  size_t fail_at_;
  size_t served_ = 0;
};

struct Outcome {
  std::string bytes;  // everything read before the end or the error
  std::optional<std::string> error;
};

// Errors from `make_decoder` and from `read` both land in `error`, so a test need not know which
// of the two refused the input. `out_chunk` must be at least 1, because a zero count is taken as
// the end.
Outcome decode(const std::string& data, uint64_t size,
               size_t out_chunk = 1 << 16, size_t in_chunk = SIZE_MAX) {
  // Declared ahead of the decoder, which reads from it, so that it is destroyed after it.
  PpmdTestSource source(data, in_chunk);
  Outcome outcome;
  Result<std::unique_ptr<ByteStream>> decoder = make_decoder(source, size);
  if (!decoder) {
    outcome.error = decoder.error().message;
    return outcome;
  }
  std::string buffer(out_chunk, '\0');
  for (;;) {
    Result<size_t> got = (*decoder)->read(
        {reinterpret_cast<uint8_t*>(buffer.data()), buffer.size()});
    if (!got) {
      outcome.error = got.error().message;
      return outcome;
    }
    if (*got == 0) return outcome;
    outcome.bytes.append(buffer, 0, *got);
  }
}

// The payload generators of tests/fixtures/gen_ppmd.sh.
std::string repeat_payload(size_t n) {
  std::string text = "abd";
  while (text.size() < n) text += "abc";
  return text.substr(0, n);
}

// A xorshift generator picks the words, so the text is the same on every run. It relies on 32-bit
// wraparound and a nonzero seed, as zero would stay zero. From state 1 the first step gives
// 270369, and 270369 % 16 = 1 picks "beta". The final `substr` may cut the last word short.
std::string vocabulary_payload(size_t n) {
  static const char* const WORDS[] = {
      "alpha", "beta",  "gamma", "delta",  "epsilon", "zeta", "eta", "theta",
      "iota",  "kappa", "lambda", "mu",    "nu",      "xi",   "omicron", "pi"};
  uint32_t state = 1;
  std::string text;
  while (text.size() < n) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    text += WORDS[state % 16];
    text += ' ';
  }
  return text.substr(0, n);
}

std::string fixture_file(const std::string& name) {
  return testing::read_file(std::string(ZELKON_FIXTURES) + "/ppmd/" + name);
}

struct Fixture {
  const char* name;
  const char* payload;  // a file beside the fixtures, or a generator
  unsigned order;       // what the parameter word must say, so that the
  unsigned memory_mib;  // fixture keeps covering what it is here for
  unsigned restore;     // (0 restart, 1 cut off)
};

const Fixture FIXTURES[] = {
    {"text_o2", "text.txt", 2, 1, 0},
    {"text_o6", "text.txt", 6, 1, 0},
    {"text_o16", "text.txt", 16, 1, 0},
    {"binary_o6", "binary.bin", 6, 1, 0},
    {"binary_o16_cut_off", "binary.bin", 16, 1, 1},
    {"repeat_o2", "repeat", 2, 8, 0},
    {"repeat_o16", "repeat", 16, 8, 0},
    // 1 MiB of model memory runs out nine times over these 400,000 bytes.
    {"vocabulary_o16_restart", "vocabulary", 16, 1, 0},
    {"vocabulary_o16_cut_off", "vocabulary", 16, 1, 1},
};

std::string expected_output(const Fixture& fixture) {
  const std::string payload = fixture.payload;
  if (payload == "repeat") return repeat_payload(300000);
  if (payload == "vocabulary") return vocabulary_payload(400000);
  return fixture_file(payload);
}

// The reference points into the static table and stays valid. An unknown name throws, so a
// misspelt case cannot pass unnoticed.
const Fixture& fixture_named(const std::string& name) {
  for (const Fixture& fixture : FIXTURES)
    if (fixture.name == name) return fixture;
  throw std::invalid_argument(name);
}

// Index of the first byte where `a` and `b` differ, or npos.
size_t first_difference(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return i;
  // When one string is a prefix of the other, the shorter length is the answer: "ab" against
  // "abcd" gives 2.
  return a.size() == b.size() ? std::string::npos : n;
}

TEST(PpmdDecoder, FixturesDecodeByteForByte) {
  for (const Fixture& fixture : FIXTURES) {
    SCOPED_TRACE(fixture.name);
    const std::string data = fixture_file(std::string(fixture.name) + ".ppmd");
    ASSERT_GE(data.size(), 2u);
    // The word is little-endian: order minus one in the low 4 bits, MiB minus one in the next 8,
    // the restore method in the top 4. Bytes 0F 10 make 0x100F: order 16, 1 MiB, cut off. The
    // casts keep bytes above 0x7F from being sign-extended.
    const unsigned word = uint8_t(data[0]) | uint8_t(data[1]) << 8;
    EXPECT_EQ((word & 0xF) + 1, fixture.order);
    EXPECT_EQ(((word >> 4) & 0xFF) + 1, fixture.memory_mib);
    EXPECT_EQ(word >> 12, fixture.restore);

    const std::string expected = expected_output(fixture);
    const Outcome outcome = decode(data, expected.size());
    EXPECT_EQ(outcome.error, std::nullopt);
    EXPECT_EQ(outcome.bytes.size(), expected.size());
    EXPECT_EQ(first_difference(outcome.bytes, expected), std::string::npos);
  }
}

TEST(PpmdDecoder, PieceSizesDoNotChangeTheBytes) {
  struct Case {
    const char* fixture;
    size_t in_chunk;
    size_t out_chunk;
  } cases[] = {
      {"text_o16", 1, 1},
      {"binary_o16_cut_off", 1, 7},
      {"vocabulary_o16_restart", 3, 1},
      {"vocabulary_o16_cut_off", 1, 4093},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Fixture& fixture = fixture_named(c.fixture);
    const std::string expected = expected_output(fixture);
    const Outcome outcome =
        decode(fixture_file(std::string(c.fixture) + ".ppmd"), expected.size(),
               c.out_chunk, c.in_chunk);
    EXPECT_EQ(outcome.error, std::nullopt);
    EXPECT_EQ(first_difference(outcome.bytes, expected), std::string::npos);
  }
}

const char* const UNSUPPORTED =
    "unsupported Zip archive: PPMd parameters not supported";
const char* const END_TOO_EARLY = "invalid Zip archive: PPMd data end too early";

TEST(PpmdDecoder, RefusesParametersItCannotDecode) {
  const std::string coded = "\x12\x34\x56\x78";
  // In turn, the words mean order 1 with 1 MiB, order 1 with 256 MiB, restore method 2, restore
  // method 3, and restore method 15. The explicit lengths keep the zero bytes, at which a plain
  // literal would end.
  struct Case {
    std::string input;
    const char* error;
  } cases[] = {
      {std::string("\x00\x00", 2) + coded, UNSUPPORTED},
      {std::string("\xF0\x0F", 2) + coded, UNSUPPORTED},
      {std::string("\x05\x20", 2) + coded, UNSUPPORTED},
      {std::string("\x05\x30", 2) + coded, UNSUPPORTED},
      {std::string("\xFF\xFF", 2) + coded, UNSUPPORTED},
      {"", END_TOO_EARLY},
      {"\x05", END_TOO_EARLY},
      // No encoder starts its code at the top of the range.
      {std::string("\x05\x00\xFF\xFF\xFF\xFF", 6),
       "invalid Zip archive: damaged PPMd data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.input));
    EXPECT_EQ(decode(c.input, 10).error, c.error);
  }
}

TEST(PpmdDecoder, EmptyEntryNeedsNoCodedData) {
  // Order 2 and order 16 with 256 MiB, restart and cut off.
  for (const char* header : {"\x01\x00", "\xFF\x1F"}) {
    const Outcome outcome = decode(std::string(header, 2), 0);
    EXPECT_EQ(outcome.error, std::nullopt);
    EXPECT_EQ(outcome.bytes, "");
  }
}

TEST(PpmdDecoder, StopsAtTheDeclaredSize) {
  const std::string text = fixture_file("text.txt");
  const Outcome outcome =
      decode(fixture_file("text_o6.ppmd"), text.size() - 1000);
  EXPECT_EQ(outcome.error, std::nullopt);
  EXPECT_EQ(outcome.bytes, text.substr(0, text.size() - 1000));
}

TEST(PpmdDecoder, EndMarkBeforeTheDeclaredSizeIsAnError) {
  const std::string text = fixture_file("text.txt");
  // A failing read adds nothing to `bytes`, so reading one byte at a time shows that the whole
  // text came out before the error.
  const Outcome outcome =
      decode(fixture_file("text_o6.ppmd"), text.size() + 1, 1);
  EXPECT_EQ(outcome.bytes, text);
  EXPECT_EQ(outcome.error, END_TOO_EARLY);
}

TEST(PpmdDecoder, TruncatedDataIsAnError) {
  const std::string data = fixture_file("text_o6.ppmd");
  const size_t size = fixture_file("text.txt").size();
  // The last few bytes settle the end mark, which a decoder that stops at
  // the declared size never reads.
  for (size_t keep : {size_t{3}, size_t{5}, data.size() / 2, data.size() - 16}) {
    SCOPED_TRACE(keep);
    const Outcome outcome = decode(data.substr(0, keep), size, 1);
    EXPECT_EQ(outcome.error, END_TOO_EARLY);
    EXPECT_LT(outcome.bytes.size(), size);
  }
}

TEST(PpmdDecoder, InputErrorsPassThroughAndStay) {
  // The source gives 1000 bytes and then fails, so the decoder can be built but cannot fill the
  // 20000-byte request. The source's own message must come back on both attempts.
  PpmdTestSource source(fixture_file("text_o6.ppmd"), SIZE_MAX, 1000);
  Result<std::unique_ptr<ByteStream>> decoder = make_decoder(source, 20000);
  ASSERT_TRUE(decoder.has_value());
  uint8_t buffer[20000];
  for (int attempt = 0; attempt < 2; ++attempt) {
    Result<size_t> got = (*decoder)->read(buffer);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, "disk on fire");
  }
}

// Damaged data must end in an error or in at most the declared bytes (which
// the archive's CRC then rejects), under the sanitizers, without hanging.
TEST(PpmdDecoder, DamagedDataEndsInDataOrAnError) {
  struct Case {
    const char* fixture;
    int rounds;
  } cases[] = {
      {"text_o6", 150},
      {"binary_o16_cut_off", 100},
      {"repeat_o16", 100},
      {"vocabulary_o16_restart", 6},
      {"vocabulary_o16_cut_off", 6},
  };
  // The fixed seed makes the damage repeatable. All cases draw from this one sequence, so changing
  // a round count also changes the damage done in the cases after it.
  uint32_t random = 12345;
  auto next = [&random](uint32_t bound) {
    random ^= random << 13;
    random ^= random >> 17;
    random ^= random << 5;
    return random % bound;
  };
  int errors = 0;
  for (const Case& c : cases) {
    const Fixture& fixture = fixture_named(c.fixture);
    const std::string original = fixture_file(std::string(c.fixture) + ".ppmd");
    const size_t size = expected_output(fixture).size();
    for (int round = 0; round < c.rounds; ++round) {
      std::string data = original;
      if (next(4) == 0) {
        // The new length is at most `data.size() - 1`, so at least one byte is always lost.
        data.resize(next(data.size()));
      } else {
        for (uint32_t flips = 1 + next(3); flips > 0; --flips) {
          // Mostly the coded bytes; now and then the parameter word.
          const size_t at = next(8) == 0 ? next(2) : 2 + next(data.size() - 2);
          // The mask is 1 to 255, never 0, so each flip changes its byte, though a second flip at
          // the same place can undo the first.
          data[at] = static_cast<char>(data[at] ^ (1 + next(255)));
        }
      }
      SCOPED_TRACE(::testing::Message() << c.fixture << " round " << round);
      const Outcome outcome = decode(data, size);
      EXPECT_LE(outcome.bytes.size(), size);
      errors += outcome.error.has_value();
    }
  }
  EXPECT_GT(errors, 0);  // the damage was noticed, not only survived
}

}  // namespace
}  // namespace zelkon::zip::ppmd
