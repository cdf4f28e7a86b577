// Every fault of a manifest, gathered in check order, so that one run of
// validate shows an author all there is to mend.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"

namespace zelkon {

class ManifestFaults {
 public:
  // A fault: the rule's message and a line saying where and why.
  void add(std::string message, std::string cause);

  // Success when nothing was added. Otherwise the first fault's message
  // with its cause line beneath, the others following that line, each as
  // "also: MESSAGE" with its own cause line under it.
  Status result() const;

 private:
  struct Fault {
    std::string message;
    std::string cause;
  };
  std::vector<Fault> faults_;
};

// "PATH is missing", and when `object` has a member that is not one of
// `known` but is spelled near `key` (a case, a "_" or "-", a letter or
// two, or a longer name that starts with it), which one and that `key` was
// probably meant. `path` is the dotted path of `key`.
std::string missing_member(std::string_view path, std::string_view key, const Json& object,
                           std::span<const std::string_view> known);

}  // namespace zelkon
