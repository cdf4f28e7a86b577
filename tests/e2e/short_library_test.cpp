// A system library that lacks a function the program calls, as a partial
// upgrade or another build first on LD_LIBRARY_PATH can give. The program
// binds every function as it starts, so such a run ends before it has
// changed anything, with the loader's message and status; bound on first
// call, it would end at that call, halfway through an install.
#include <gtest/gtest.h>

#include "support/snapshot.h"
#include "support/store_check.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

TEST(ShortLibrary, EndsTheRunBeforeAnythingChanges) {
  Workspace ws;
  ws.install(SAMPLE_ID, "1.0.0");
  const std::string source = ws.source(SAMPLE_ID, "2.0.0", 3, 1000);
  const Snapshot store = snapshot(ws.root());
  const Snapshot scratch = snapshot(ws.tmpdir());

  const RunResult r =
      ws.run({"install", source}, {{"LD_LIBRARY_PATH", ZELKON_SHORT_LIBRARY_DIR}});

  EXPECT_EQ(r.status, 127) << r.err;
  EXPECT_NE(r.err.find("symbol lookup error"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("nettle_sha256_digest"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(describe_difference(store, snapshot(ws.root())), "");
  EXPECT_EQ(describe_difference(scratch, snapshot(ws.tmpdir())), "");
  // With the system's library the same install goes through.
  ws.expect_success({"install", source});
}

}  // namespace
}  // namespace zelkon::testing
