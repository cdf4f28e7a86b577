// The trash that removes leave behind them, as the next writer finds it:
// the copy of a remove that the registry has not recorded goes back to its
// place, that copy and no other; any other trash of a remove is emptied,
// including litter made before the remove moved anything.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>

#include "support/stops.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

namespace stdfs = std::filesystem;

std::string widget_of(const Workspace& ws) { return ws.root() + "/plugins/" + SAMPLE_ID; }

// Whether the data root holds a trash directory.
bool holds_trash(const Workspace& ws) {
  for (const auto& e : stdfs::directory_iterator(ws.root())) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(".trash-") && name.ends_with(".zelkon")) return true;
  }
  return false;
}

// A remove of 1.0.0 that finished long ago, its trash never emptied (an
// immutable file kept it), made here by hand as that remove left it: its
// mark names the widget and a registry file replaced since.
void leave_an_old_trash(const Workspace& ws, const std::string& old_copy) {
  const std::string trash = ws.root() + "/.trash-Old001";
  stdfs::create_directories(trash);
  stdfs::copy(old_copy, trash + "/tree", stdfs::copy_options::recursive);
  write_file(trash + ".zelkon",
             Json{{"format", 1}, {"made_by", "zelkon"}, {"purpose", "trash"},
                  {"widget", SAMPLE_ID}, {"registry", "0:0:1:0.0:\n"}}
                     .dump() + "\n");
}

// Killed after it took the widget out, before the registry stopped
// listing it: the next writer brings back 2.0.0, the version the killed
// remove took, not the old trash's 1.0.0, and empties the old trash.
TEST(RemovesTrash, OnlyTheUnrecordedRemovesCopyGoesBack) {
  Workspace ws;
  ws.install(SAMPLE_ID, "1.0.0");
  const std::string old_copy = ws.root() + "/../old-widget";
  stdfs::copy(widget_of(ws), old_copy, stdfs::copy_options::recursive);
  ws.expect_success({"remove", SAMPLE_ID});
  ws.install(SAMPLE_ID, "2.0.0");
  leave_an_old_trash(ws, old_copy);
  const std::string saved = ws.save_store("old-trash");
  const bool reached = stop_at_moment(
      ws, saved, {"remove", SAMPLE_ID},
      [](const Workspace& ws) {
        if (!ws.installations().contains(SAMPLE_ID)) return Moment::kPast;
        return stdfs::exists(widget_of(ws)) ? Moment::kBefore : Moment::kAt;
      },
      [](Workspace& ws, BackgroundRun& run) {
        run.kill(SIGKILL);
        run.wait();
        ws.expect_success({"enable", SAMPLE_ID, "2.0.0"});
        EXPECT_TRUE(stdfs::exists(widget_of(ws) + "/2.0.0/manifest.json"));
        EXPECT_FALSE(stdfs::exists(widget_of(ws) + "/1.0.0"));
        EXPECT_EQ(ws.problems(), "");
        EXPECT_EQ(ws.leftovers(), std::vector<std::string>{});
      });
  EXPECT_TRUE(reached) << "no stop fell between the trash and the registry";
}

// A remove that made its trash and ended before it moved the widget: killed
// there, or failing for want of descriptors. The widget is in place and
// listed; the trash, empty, is the next writer's to clear.
TEST(RemovesTrash, LitterOfARemoveThatMovedNothingIsCleared) {
  struct Case {
    const char* name;
    // Runs the remove so that it ends between its trash and its move.
    std::function<void(Workspace&, const std::string& saved)> stop;
  } cases[] = {
      {"killed", [](Workspace& ws, const std::string& saved) {
         const bool reached = stop_at_moment(
             ws, saved, {"remove", SAMPLE_ID},
             [](const Workspace& ws) {
               if (!stdfs::exists(widget_of(ws))) return Moment::kPast;
               return holds_trash(ws) ? Moment::kAt : Moment::kBefore;
             },
             [](Workspace&, BackgroundRun& run) {
               run.kill(SIGKILL);
               run.wait();
             });
         EXPECT_TRUE(reached) << "no stop fell between the trash and the move";
       }},
      // The descriptors a run needs before its trash vary with the build
      // (the sanitizers open some of their own): the limits are tried from
      // the fewest up until one runs out between the trash and the move.
      {"too few open files", [](Workspace& ws, const std::string& saved) {
         bool reached = false;
         for (int limit = 4; limit <= 16 && !reached; ++limit) {
           ws.load_store(saved);
           std::vector<std::string> argv{
               "sh", "-c", "ulimit -n " + std::to_string(limit) + " && exec \"$@\"", "sh",
               ZELKON_BINARY};
           for (const std::string& a : ws.args({"remove", SAMPLE_ID})) argv.push_back(a);
           const RunResult r = run_program(argv, ws.options());
           reached = r.status == 1 && holds_trash(ws) &&
                     stdfs::exists(widget_of(ws) + "/1.0.0/manifest.json");
         }
         EXPECT_TRUE(reached) << "no limit ended the remove between its trash and its move";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    ws.install(SAMPLE_ID, "1.0.0");
    const std::string saved = ws.save_store("one");
    c.stop(ws, saved);
    ASSERT_TRUE(stdfs::exists(widget_of(ws) + "/1.0.0/manifest.json"));
    EXPECT_TRUE(holds_trash(ws)) << "the remove left no trash to clear";
    ws.expect_success({"disable", SAMPLE_ID});
    EXPECT_EQ(ws.leftovers(), std::vector<std::string>{});
    EXPECT_EQ(ws.problems(), "");
  }
}

}  // namespace
}  // namespace zelkon::testing
