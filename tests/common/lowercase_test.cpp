#include "common/lowercase.h"

#include <gtest/gtest.h>

namespace zelkon {
namespace {

TEST(Lowercase, FullMappingWithFinalSigma) {
  struct Case {
    const char* text;
    const char* lowered;
  } cases[] = {
      {"", ""},
      {"Clock WIDGET 1.0 @x", "clock widget 1.0 @x"},
      // Per-character mappings beyond ASCII, the Kelvin sign among them.
      {"ÀÉÎÕÜ Ǆ ǅ \u212A \u2160", "àéîõü ǆ ǆ k \u2170"},
      // İ lowers to two characters in every locale.
      {"İstanbul", "i\u0307stanbul"},
      {"KIZ", "kiz"},
      // Σ at the end of a word, inside one, alone and at the start.
      {"ΟΔΟΣ", "οδος"},
      {"ΟΔΟΣ ΚΑΙ", "οδος και"},
      {"ΑΣΑ", "ασα"},
      {"Σ", "σ"},
      {"ΣΑ", "σα"},
      {"1Σ", "1σ"},
      // Case-ignorable characters are skipped on both sides: apostrophes,
      // full stops, combining marks, modifier letters.
      {"Α'Σ", "α'ς"},
      {"ΑΣ.", "ας."},
      {"ΑΣ'Α", "ασ'α"},
      {"ΑΣ\u0301", "ας\u0301"},
      {"ΑΣ\u0301Α", "ασ\u0301α"},
      // A modifier letter that is cased as well as case-ignorable counts as
      // the cased letter before and after.
      {"\u02B0Σ", "\u02B0ς"},
      {"Σ\u02B0", "σ\u02B0"},
      // Digits and spaces end a word.
      {"ΑΣ1", "ας1"},
      // Bytes that are not UTF-8 pass through.
      {"A\xFF" "B", "a\xFF" "b"},
      {"Ä\xC3", "ä\xC3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lowercase(c.text), c.lowered) << c.text;
  }
}

}  // namespace
}  // namespace zelkon
