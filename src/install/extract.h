// Extracting a widget archive under the archive limits.
#pragma once

#include <cstdint>
#include <string>

#include "common/error.h"

namespace zelkon {

inline constexpr uint64_t ARCHIVE_FILE_LIMIT = 1000;
inline constexpr uint64_t ARCHIVE_SIZE_LIMIT = 52'428'800;

// Extracts the .zip at `archive` into the existing, empty `destination`.
Status extract_archive(const std::string& archive,
                       const std::string& destination);

}  // namespace zelkon
