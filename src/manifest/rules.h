// The text rules for a widget's id and version. Both are joined unchanged
// onto the plugins directory, so each rule also keeps its value a single,
// ordinary path component.
#pragma once

#include <string>
#include <string_view>

namespace zelkon {

// Lower-case ASCII letters, digits, ".", "-" and "_", with at least one ".";
// empty parts are allowed ("a..b", ".a"), the names "." and ".." are not.
bool is_reverse_domain_id(std::string_view id);
// What breaks that rule, as a line that names the id and what is allowed;
// empty when the id keeps it.
std::string id_fault(std::string_view id);

// Three "."-separated parts, each starting with an ASCII digit; the rest of
// a part is free ("1.2.3-rc", "1.2x.3"), except "/" and NUL, which would
// change the path it names, and the other control characters (below U+0020,
// DEL, and the C1 controls U+0080 to U+009F), which would make a directory
// name that no listing shows plainly and that a terminal acts on.
bool is_semantic_version(std::string_view version);
// What breaks that rule, as a line that names the version and what is
// allowed; empty when the version keeps it.
std::string version_fault(std::string_view version);

}  // namespace zelkon
