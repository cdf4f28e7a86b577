#include "store/registry/registry.h"

#include <algorithm>

#include "common/fs.h"
#include "common/printable.h"
#include "common/text.h"
#include "common/utf8.h"
#include "store/registry/canonical.h"

namespace zelkon {

namespace {

// The document in registry text of any form: text that is not UTF-8 is
// refused first, then the parser's errors, both naming no file yet.
Result<Json> parse_registry(std::string_view text) {
  if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
  return parse_json(text, NumberText::AS_WRITTEN);
}

// The text form of a registry file: the pretty form and a line feed, as a
// pretty result is printed.
Result<std::string> registry_text(const Json& value) {
  return to_printed_text(value, true);
}

Status write_registry_text(const std::string& path, std::string_view text) {
  if (auto replaced = fs::replace_file(path, text); !replaced) {
    // The system's own message names no file, and which of the two could
    // not be written tells the user where to look.
    return fail(replaced.error().wrap(cat("cannot write ", printable(path))));
  }
  return {};
}

// A key the printer writes without escapes, so that its text is its bytes
// and orders as they do.
bool is_plain_key(std::string_view key) {
  return std::none_of(key.begin(), key.end(), [](char c) {
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
  });
}

// The pretty text of `value` as it stands one level deep: each line after
// the first indented by two more spaces. A string never holds a raw line
// feed, so every one is the layout's.
Result<std::string> member_value_text(const Json& value) {
  auto text = to_pretty_text(value);
  if (!text) return text;
  std::string indented;
  indented.reserve(text->size());
  for (char c : *text) {
    indented += c;
    if (c == '\n') indented += "  ";
  }
  return indented;
}

}  // namespace

Result<Registry> Registry::read(const std::string& path) {
  if (!fs::stat(path)) return Registry(Json::object());
  // Read, not mapped: a file truncated by someone else while mapped would
  // kill the process with SIGBUS.
  auto text = fs::read_large_file(path);
  // The system's text names no file ("Is a directory", "No such device or
  // address" for a socket): the report says which one.
  if (!text) return fail(text.error().wrap(cat("cannot read ", printable(path))));
  auto registry = from_text(std::move(*text));
  // The reader's own messages give a line and column only.
  if (!registry) return fail(registry.error().wrap(cat(printable(path), " is not valid JSON")));
  return registry;
}

Result<Registry> Registry::from_text(FileBytes text) {
  // Only an object's text is worth keeping: the writers change nothing else.
  // The check makes sure of UTF-8 on its way.
  if (is_canonical_pretty(text) && text[0] == '{') return Registry(std::move(text));
  auto document = parse_registry(text);
  if (!document) return fail(document.error());
  return Registry(std::move(*document));
}

Registry Registry::of(Json document) { return Registry(std::move(document)); }

bool Registry::is_object() const { return !document_ || document_->is_object(); }

bool Registry::is_null() const { return document_ && document_->is_null(); }

std::optional<Json> Registry::member(const std::string& key) const {
  if (document_) {
    if (!document_->is_object()) return std::nullopt;
    auto it = document_->find(key);
    if (it == document_->end()) return std::nullopt;
    return *it;
  }
  const std::optional<CanonicalMember> m = find_member(text_, key);
  if (!m) return std::nullopt;
  // Checked text of one value: the parser cannot refuse it.
  auto value = parse_json(
      std::string_view(text_).substr(m->value, m->value_end - m->value),
      NumberText::AS_WRITTEN);
  return value ? std::optional<Json>(std::move(*value)) : std::nullopt;
}

Json Registry::document() && {
  if (!document_) parse_text();
  return std::move(*document_);
}

Result<FileBytes> Registry::printed(bool pretty) && {
  if (document_) {
    auto text = to_printed_text(*document_, pretty);
    if (!text) return fail(text.error());
    return FileBytes(text->begin(), text->end());
  }
  // The registry's own form is the pretty form and a line feed.
  if (!pretty) text_.resize(compact_canonical(text_));
  return std::move(text_);
}

const FileBytes* Registry::own_text() const { return document_ ? nullptr : &text_; }

Status Registry::set(const std::string& key, const Json& value) {
  if (!document_ && !is_plain_key(key)) parse_text();
  if (document_) {
    (*document_)[key] = value;
    return {};
  }
  auto value_text = member_value_text(value);
  if (!value_text) return fail(value_text.error());
  const std::optional<CanonicalMember> next = member_from(text_, key);
  if (next && key_of(text_, *next) == key) {
    splice(next->value, next->value_end, *value_text);
    return {};
  }
  const std::string head = "  \"" + key + "\": ";
  if (text_[1] == '}') {
    // "{}\n" opens up.
    splice(1, 1, "\n" + head + *value_text + "\n");
  } else if (next) {
    // On its own line before the member that sorts after it.
    splice(next->line, next->line, head + *value_text + ",\n");
  } else {
    // After the last member, which gains a comma: before "\n}\n".
    const size_t end = text_.size() - 3;
    splice(end, end, ",\n" + head + *value_text);
  }
  return {};
}

bool Registry::erase(const std::string& key) {
  if (document_) return document_->erase(key) > 0;
  const std::optional<CanonicalMember> m = find_member(text_, key);
  if (!m) return false;
  const bool last = m->value_end == text_.size() - 3;
  if (last && m->line == 2) {
    text_ = "{}\n";
  } else if (last) {
    // The comma before it and its line.
    splice(m->line - 2, m->value_end, "");
  } else {
    // Its line and the comma that ends it.
    splice(m->line, m->value_end + 2, "");
  }
  return true;
}

Status Registry::write(const std::string& path) const {
  if (!document_) return write_registry_text(path, text_);
  auto text = registry_text(*document_);
  if (!text) return fail(text.error());
  return write_registry_text(path, *text);
}

Result<std::string> Registry::text() const {
  if (document_) return registry_text(*document_);
  return std::string(std::string_view(text_));
}

void Registry::splice(size_t from, size_t to, std::string_view with) {
  text_.replace(from, to - from, with);
}

void Registry::parse_text() {
  // The text is checked, so the parser cannot refuse it.
  document_ = parse_json(text_, NumberText::AS_WRITTEN).value_or(Json::object());
  text_.clear();
}

}  // namespace zelkon
