// Finding one member of a large JSON object without building the document.
#pragma once

#include <optional>
#include <string_view>

namespace zelkon {

struct MemberScan {
  enum Outcome {
    kFound,   // `value` is the text of the last member named key
    kAbsent,  // the object has no member named key
    kUnsure,  // anything else: the caller must parse the text in full
  };
  Outcome outcome = kUnsure;
  std::string_view value;
};

// Scans `text`, valid UTF-8, for a member `key` of its top-level object.
// kFound and kAbsent are answered only when parse_json would accept the
// whole text and agree. Every doubt (another top-level type, an exponent, a
// \u surrogate, an escaped key, deep nesting, a syntax error) answers
// kUnsure, so parse_json stays the one judge of errors and their messages.
MemberScan scan_member(std::string_view text, std::string_view key);

}  // namespace zelkon
