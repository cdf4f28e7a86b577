// Running an outside program only for its exit status.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace zelkon {

// Starts `program`, found through PATH as the shell would but without a
// shell, with `args`; its standard input reads the null device and its
// output goes there too. True only when it exits normally with status 0
// within `limit`; otherwise (not found, not executable, a non-zero status,
// a signal, too slow) false. A program still running at the limit is killed
// together with everything it started.
bool exits_successfully(const std::string& program,
                        const std::vector<std::string>& args,
                        std::chrono::milliseconds limit);

}  // namespace zelkon
