// Extracting a widget archive under the archive limits.
#pragma once

#include <cstdint>
#include <string>

#include "common/error.h"
#include "common/fs.h"
#include "install/digest.h"

namespace zelkon {

inline constexpr uint64_t ARCHIVE_FILE_LIMIT = 1000;
inline constexpr uint64_t ARCHIVE_SIZE_LIMIT = 52'428'800;

// Extracts the .zip at `archive` into the existing, empty `destination`.
// Where `written` is given, it receives the contents of files it wrote
// there, by their paths below `destination`, for the digest: the small
// ones, as long as the file system kept each of the archive's paths apart.
Status extract_archive(const std::string& archive, const std::string& destination,
                       KnownContents* written = nullptr);

// The same from the archive's bytes open at `file`, read by position;
// messages name the archive as `archive`.
Status extract_archive(fs::Fd file, const std::string& archive,
                       const std::string& destination, KnownContents* written = nullptr);

}  // namespace zelkon
