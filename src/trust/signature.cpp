/*
 * Turns the text of a signature file into a Signature, and a trusted comment into the widget it
 * names. parse_signature checks the size, the number of lines and then each line in order, and
 * stops at the first failure. It establishes the form alone: whether the key made the signatures
 * is for signature_verifies to tell, and until that has passed the comment is a mere claim.
 * widget_claim works on the comment by itself and splits it at the tabs that parse_signature lets
 * through.
 */
#include "trust/signature.h"

#include <algorithm>
#include <vector>

#include "common/printable.h"
#include "common/text.h"
#include "common/utf8.h"
#include "trust/minisign_text.h"

namespace zelkon {

namespace {

constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";
constexpr std::string_view WIDGET_FIELD = "zelkon-widget:";
constexpr size_t SIGNATURE_LINE_BYTES = 2 + 8 + 64;  // algorithm, key id, signature
constexpr size_t SIGNATURE_LINES = 4;

// A comment shown in messages and compared with manifests: text, one line,
// with nothing a terminal would act on. Tabs separate its fields.
Status check_comment(std::string_view comment) {
  if (comment.size() > TRUSTED_COMMENT_LIMIT) {
    return fail(cat("the trusted comment is longer than ", TRUSTED_COMMENT_LIMIT,
                    " bytes, the most minisign writes"));
  }
  if (!is_valid_utf8(comment)) return fail("the trusted comment is not UTF-8");
  // Tabs separate the fields; anything else a terminal acts on is refused.
  std::string spaced(comment);
  // The swap is made in a copy, for the comparison alone; the comment keeps its tabs, which
  // widget_claim needs.
  std::replace(spaced.begin(), spaced.end(), '\t', ' ');
  if (printable(spaced) != spaced) {
    return fail("the trusted comment holds a control character");
  }
  return {};
}

// The algorithm, key id and signature of line 2.
Status read_signature_line(std::string_view line, Signature& out) {
  // The array's size sets the length that decode_base64 demands: 74 bytes make (74 + 2) / 3 * 4 =
  // 100 characters.
  std::array<uint8_t, SIGNATURE_LINE_BYTES> bytes;
  if (!decode_base64(line, bytes)) {
    return fail(cat("line 2 is not the base64 of a signature (",
                    SIGNATURE_LINE_BYTES, " bytes)"));
  }
  // The algorithm is judged before anything is copied, so a refused line leaves `out` unchanged.
  const std::string_view algorithm(reinterpret_cast<const char*>(bytes.data()), 2);
  if (algorithm == "Ed") {
    return fail(
        "it is a legacy signature (made with minisign -l), which zelkon does not "
        "accept: sign the archive again without -l");
  }
  if (algorithm != "ED") {
    return fail(cat("its algorithm \"", printable(algorithm),
                    "\" is unknown: zelkon accepts minisign's \"ED\" signatures"));
  }
  // Bytes 0 to 1 hold the algorithm, 2 to 9 the key id and 10 to 73 the signature.
  std::copy_n(bytes.begin() + 2, 8, out.key_id.begin());
  std::copy_n(bytes.begin() + 10, 64, out.signature.begin());
  return {};
}

}  // namespace

Result<Signature> parse_signature(std::string_view text) {
  if (text.size() > SIGNATURE_FILE_LIMIT) {
    return fail(cat("it is larger than ", SIGNATURE_FILE_LIMIT / 1024,
                    " KiB, and a signature is a few short lines"));
  }
  std::vector<std::string_view> lines = text_lines(text);
  // Blank lines after the signature are harmless; other text is not.
  while (lines.size() > SIGNATURE_LINES && lines.back().empty()) lines.pop_back();
  if (lines.size() < SIGNATURE_LINES) {
    return fail(cat("it ends after ", lines.size(), " lines, where a signature has ", SIGNATURE_LINES));
  }
  if (lines.size() > SIGNATURE_LINES) return fail(cat("line ", SIGNATURE_LINES + 1, " follows the signature"));
  if (!lines[0].starts_with(UNTRUSTED_PREFIX)) {
    return fail(cat("line 1 does not start with \"", UNTRUSTED_PREFIX, "\""));
  }
  Signature signature;
  if (auto read = read_signature_line(lines[1], signature); !read) return fail(read.error());
  if (!lines[2].starts_with(TRUSTED_PREFIX)) {
    return fail(cat("line 3 does not start with \"", TRUSTED_PREFIX, "\""));
  }
  const std::string_view comment = lines[2].substr(TRUSTED_PREFIX.size());
  if (auto checked = check_comment(comment); !checked) return fail(checked.error());
  signature.trusted_comment = comment;
  if (!decode_base64(lines[3], signature.global_signature)) {
    return fail("line 4 is not the base64 of a global signature (64 bytes)");
  }
  return signature;
}

Result<std::optional<WidgetClaim>> widget_claim(std::string_view comment) {
  std::optional<WidgetClaim> claim;
  while (true) {
    const size_t tab = comment.find('\t');
    const std::string_view field = comment.substr(0, tab);
    if (field.starts_with(WIDGET_FIELD)) {
      const std::string_view value = field.substr(WIDGET_FIELD.size());
      const size_t at = value.find('@');
      // The first "@" splits the value, so an id cannot hold one but a version may: "clock@1@b"
      // gives "clock" and "1@b". Neither side may be empty.
      if (at == std::string_view::npos || at == 0 || at + 1 == value.size()) {
        return fail(cat("its field \"", printable(field),
                        "\" does not have the form zelkon-widget:ID@VERSION"));
      }
      if (claim) return fail("its trusted comment names a widget twice");
      claim = WidgetClaim{std::string(value.substr(0, at)), std::string(value.substr(at + 1))};
    }
    // An empty comment counts as one empty field, so it ends here without a claim.
    if (tab == std::string_view::npos) return claim;
    comment.remove_prefix(tab + 1);
  }
}

}  // namespace zelkon
