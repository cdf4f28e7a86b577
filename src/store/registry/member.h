// Finding one member of a large JSON object without building the document.
#pragma once

#include <optional>
#include <string_view>

namespace zelkon {

struct MemberScan {
  enum Outcome {
    FOUND,   // `value` is the text of the last member named key
    ABSENT,  // the object has no member named key
    UNSURE,  // anything else: the caller must parse the text in full
  };
  Outcome outcome = UNSURE;
  std::string_view value;
};

// Scans `text`, valid UTF-8, for a member `key` of its top-level object.
// FOUND and ABSENT are answered only when parse_json would accept the
// whole text and agree. Every doubt (another top-level type, an exponent, a
// \u surrogate, an escaped key, deep nesting, a syntax error) answers
// UNSURE, so parse_json stays the one judge of errors and their messages.
MemberScan scan_member(std::string_view text, std::string_view key);

}  // namespace zelkon
