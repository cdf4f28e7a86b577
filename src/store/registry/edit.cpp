#include "store/registry/edit.h"

#include <algorithm>

#include "common/fs/replace.h"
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
  std::vector<CanonicalMember> members;
  // Only an object's text is worth keeping: the writers change nothing else.
  if (is_canonical_pretty(bytes, members) && bytes[0] == '{') {
    return RegistryEdit(std::move(bytes), std::move(members));
  }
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
  const size_t at = position_of(key);
  if (!found_at(at, key)) return std::nullopt;
  const CanonicalMember& m = members_[at];
  // Canonical text of one value: the parser cannot refuse it.
  auto value = parse_json(
      std::string_view(text_).substr(m.value, m.value_end - m.value),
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
  const size_t at = position_of(key);
  if (found_at(at, key)) {
    const CanonicalMember m = members_[at];
    splice(m.value, m.value_end, *value_text, at + 1);
    members_[at].value_end = m.value + value_text->size();
    return {};
  }
  const std::string head = "  \"" + key + "\": ";
  CanonicalMember added{0, 0, key.size(), 0, 0};
  if (members_.empty()) {
    // "{}\n" opens up.
    added.line = 2;
    splice(1, 1, "\n" + head + *value_text + "\n", 0);
  } else if (at < members_.size()) {
    // On its own line before the member that sorts after it.
    added.line = members_[at].line;
    splice(added.line, added.line, head + *value_text + ",\n", at);
  } else {
    // After the last member, which gains a comma.
    const size_t end = members_.back().value_end;
    added.line = end + 2;
    splice(end, end, ",\n" + head + *value_text, at);
  }
  added.key = added.line + 3;
  added.value = added.line + head.size();
  added.value_end = added.value + value_text->size();
  members_.insert(members_.begin() + static_cast<ptrdiff_t>(at), added);
  return {};
}

bool RegistryEdit::erase(const std::string& key) {
  if (document_) return document_->erase(key) > 0;
  const size_t at = position_of(key);
  if (!found_at(at, key)) return false;
  if (members_.size() == 1) {
    text_ = "{}\n";
  } else if (at + 1 < members_.size()) {
    // Its line and the comma that ended it.
    splice(members_[at].line, members_[at + 1].line, "", at + 1);
  } else {
    // The comma before it and its line.
    splice(members_[at - 1].value_end, members_[at].value_end, "", at + 1);
  }
  members_.erase(members_.begin() + static_cast<ptrdiff_t>(at));
  return true;
}

Status RegistryEdit::write(const std::string& path) const {
  if (document_) return write_json(path, *document_);
  return fs::replace_file(path, text_);
}

Result<std::string> RegistryEdit::text() const {
  if (document_) return registry_text(*document_);
  return std::string(std::string_view(text_));
}

size_t RegistryEdit::position_of(std::string_view key) const {
  return member_position(text_, members_, key);
}

bool RegistryEdit::found_at(size_t at, std::string_view key) const {
  return at < members_.size() && key_at(at) == key;
}

std::string_view RegistryEdit::key_at(size_t at) const {
  return std::string_view(text_).substr(members_[at].key, members_[at].key_size);
}

void RegistryEdit::splice(size_t from, size_t to, std::string_view with,
                          size_t after) {
  text_.replace(from, to - from, with);
  const ptrdiff_t shift =
      static_cast<ptrdiff_t>(with.size()) - static_cast<ptrdiff_t>(to - from);
  for (size_t i = after; i < members_.size(); ++i) {
    CanonicalMember& m = members_[i];
    m.line += shift;
    m.key += shift;
    m.value += shift;
    m.value_end += shift;
  }
}

void RegistryEdit::parse_text() {
  // The text is canonical, so the parser cannot refuse it.
  document_ = parse_json(text_, NumberText::AS_WRITTEN).value_or(Json::object());
  text_.clear();
  members_.clear();
}

}  // namespace zelkon
