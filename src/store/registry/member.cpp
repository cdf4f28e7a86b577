#include "store/registry/member.h"

#include "common/json.h"
#include "store/registry/cursor.h"

namespace zelkon {

namespace {

// Longer numbers could overflow a double, which the parser refuses.
constexpr size_t MAX_NUMBER_LENGTH = 100;

// A strict recogniser for the JSON the registry writer produces. Every
// method returns false where it cannot vouch for the text.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  MemberScan top_level_member(std::string_view key) {
    skip_space();
    if (!take('{')) return {};
    MemberScan result{MemberScan::ABSENT, {}};
    skip_space();
    if (!take('}')) {
      do {
        skip_space();
        std::string_view name;
        if (!raw_string(&name)) return {};
        skip_space();
        if (!take(':')) return {};
        skip_space();
        const size_t start = at_;
        if (!value(1)) return {};
        // An escaped name might equal the key once decoded.
        if (name.find('\\') != std::string_view::npos) return {};
        // The last occurrence of a repeated key wins, as in the parser.
        if (name == key) result = {MemberScan::FOUND, text_.substr(start, at_ - start)};
        skip_space();
      } while (take(','));
      if (!take('}')) return {};
    }
    skip_space();
    if (at_ != text_.size()) return {};
    return result;
  }

 private:
  bool value(int depth) {
    if (at_ >= text_.size()) return false;
    switch (text_[at_]) {
      case '{': return container(depth, '}', true);
      case '[': return container(depth, ']', false);
      case '"': return raw_string(nullptr);
      case 't': return word("true");
      case 'f': return word("false");
      case 'n': return word("null");
      default: return number();
    }
  }

  bool container(int depth, char close, bool is_object) {
    if (depth >= JSON_MAX_DEPTH) return false;
    ++at_;
    skip_space();
    if (take(close)) return true;
    do {
      skip_space();
      if (is_object) {
        if (!raw_string(nullptr)) return false;
        skip_space();
        if (!take(':')) return false;
        skip_space();
      }
      if (!value(depth + 1)) return false;
      skip_space();
    } while (take(','));
    return take(close);
  }

  // A string token; `contents` gets the text between the quotes, escapes
  // undecoded.
  bool raw_string(std::string_view* contents) {
    if (!take('"')) return false;
    const size_t start = at_;
    while (at_ < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        if (contents) *contents = text_.substr(start, at_ - start);
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c != '\\') {
        ++at_;
      } else if (!escape()) {
        return false;
      }
    }
    return false;
  }

  bool escape() {
    if (at_ + 1 >= text_.size()) return false;
    const char c = text_[at_ + 1];
    if (std::string_view("\"\\/bfnrt").find(c) != std::string_view::npos) {
      at_ += 2;
      return true;
    }
    if (c != 'u' || at_ + 6 > text_.size()) return false;
    unsigned code = 0;
    for (size_t i = at_ + 2; i < at_ + 6; ++i) {
      const int digit = hex_digit(text_[i]);
      if (digit < 0) return false;
      code = code * 16 + static_cast<unsigned>(digit);
    }
    // Surrogates must pair up; the parser is the judge of that.
    if (code >= 0xD800 && code <= 0xDFFF) return false;
    at_ += 6;
    return true;
  }

  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)? : exponents are left to the parser.
  bool number() {
    const size_t start = at_;
    take('-');
    if (take('0')) {
      // A leading zero stands alone.
    } else if (!digits()) {
      return false;
    }
    if (take('.') && !digits()) return false;
    return at_ - start <= MAX_NUMBER_LENGTH;
  }

  bool digits() {
    const size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > start;
  }

  bool word(std::string_view w) { return take_word(text_, at_, w); }
  bool take(char c) { return take_byte(text_, at_, c); }

  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                  text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

MemberScan scan_member(std::string_view text, std::string_view key) {
  return Scanner(text).top_level_member(key);
}

}  // namespace zelkon
