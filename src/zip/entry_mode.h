// The Unix mode of an entry, as far as its external attributes tell it.
#pragma once

#include <cstdint>
#include <optional>

namespace zelkon::zip {

// The mode (file-type and permission bits) for an entry made on the host in
// the high byte of `version_made_by` with `external_attributes`; none when
// the host keeps no such thing or the attributes are 0.
std::optional<uint32_t> unix_mode(uint16_t version_made_by,
                                  uint32_t external_attributes);

}  // namespace zelkon::zip
