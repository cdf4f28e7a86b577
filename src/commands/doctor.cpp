#include "commands/doctor.h"

namespace zelkon {

Result<Json> doctor(const Paths& paths) {
  return fail("doctor is not available yet");
}

}  // namespace zelkon
