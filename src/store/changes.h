// Whether a writing command changes the store or only shows what it would
// do. A dry run makes every check of the real run and returns the same
// document; it writes no registry file, moves nothing and deletes nothing.
#pragma once

namespace zelkon {

enum class Changes { APPLY, DRY_RUN };

}  // namespace zelkon
