#include "store/registry/edit.h"

#include <algorithm>

#include "store/registry/registry.h"

namespace zelkon {

namespace {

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

Result<RegistryEdit> RegistryEdit::read(const std::string& path,
                                        Json fallback) {
  auto bytes = read_registry_bytes(path);
  if (!bytes) return fail(bytes.error());
  if (!*bytes) return RegistryEdit(std::move(fallback));
  auto edit = from_bytes(std::move(**bytes));
  if (!edit) return fail(in_registry_file(path, edit.error()));
  return edit;
}

Result<RegistryEdit> RegistryEdit::from_bytes(FileBytes bytes) {
  // Only an object's text is worth keeping: the writers change nothing else.
  if (is_canonical_pretty(bytes) && bytes[0] == '{') return RegistryEdit(std::move(bytes));
  auto document = parse_registry(bytes);
  if (!document) return fail(document.error());
  return RegistryEdit(std::move(*document));
}

RegistryEdit RegistryEdit::of(Json document) {
  return RegistryEdit(std::move(document));
}

bool RegistryEdit::is_object() const {
  return !document_ || document_->is_object();
}

bool RegistryEdit::is_null() const { return document_ && document_->is_null(); }

std::optional<Json> RegistryEdit::member(const std::string& key) const {
  if (document_) {
    if (!document_->is_object()) return std::nullopt;
    auto it = document_->find(key);
    if (it == document_->end()) return std::nullopt;
    return *it;
  }
  const std::optional<CanonicalMember> m = find_member(text_, key);
  if (!m) return std::nullopt;
  // Canonical text of one value: the parser cannot refuse it.
  auto value = parse_json(
      std::string_view(text_).substr(m->value, m->value_end - m->value),
      NumberText::AS_WRITTEN);
  return value ? std::optional<Json>(std::move(*value)) : std::nullopt;
}

Json RegistryEdit::slice(const std::string& key) const {
  if (!is_object()) return *document_;
  Json cut = Json::object();
  if (auto value = member(key)) cut[key] = std::move(*value);
  return cut;
}

Status RegistryEdit::set(const std::string& key, const Json& value) {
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

bool RegistryEdit::erase(const std::string& key) {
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

Status RegistryEdit::write(const std::string& path) const {
  if (document_) return write_json(path, *document_);
  return write_registry_text(path, text_);
}

Result<std::string> RegistryEdit::text() const {
  if (document_) return registry_text(*document_);
  return std::string(std::string_view(text_));
}

void RegistryEdit::splice(size_t from, size_t to, std::string_view with) {
  text_.replace(from, to - from, with);
}

void RegistryEdit::parse_text() {
  // The text is canonical, so the parser cannot refuse it.
  document_ = parse_json(text_, NumberText::AS_WRITTEN).value_or(Json::object());
  text_.clear();
}

}  // namespace zelkon
