// A name that someone else takes while a run is between two of its steps:
// an empty directory made at the version's place just before the install
// renames its version there, the name of a scratch directory taken in a
// shared $TMPDIR by someone watching it. What was made there stays as it
// was, and the run either ends as it would have or refuses, saying why.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "support/stops.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

namespace stdfs = std::filesystem;

// The first entry of `dir` that `wanted` accepts, by name.
std::optional<stdfs::path> find_entry(
    const std::string& dir, const std::function<bool(const stdfs::path&)>& wanted) {
  std::error_code ec;
  for (const auto& e : stdfs::directory_iterator(dir, ec)) {
    if (wanted(e.path())) return e.path();
  }
  return std::nullopt;
}

std::string widget_dir(const Workspace& ws) { return ws.root() + "/plugins/" + SAMPLE_ID; }

struct TakenCase {
  const char* name;
  // Where the stopped install stands against the moment to take a name.
  std::function<Moment(const Workspace&)> where;
  // The name to take then.
  std::function<std::string(const Workspace&)> taken;
  // The run's status and standard error once it went on.
  int status;
  std::string err;
};

std::optional<stdfs::path> staging(const Workspace& ws) {
  return find_entry(widget_dir(ws), [](const stdfs::path& p) {
    return p.filename().string().starts_with(".staging-") && stdfs::is_directory(p);
  });
}

std::optional<stdfs::path> scratch_mark(const Workspace& ws) {
  return find_entry(ws.tmpdir(), [](const stdfs::path& p) {
    const std::string name = p.filename().string();
    return name.starts_with("zelkon-") && name.ends_with(".zelkon");
  });
}

std::string without_mark_suffix(const stdfs::path& mark) {
  const std::string text = mark.string();
  return text.substr(0, text.size() - std::string(".zelkon").size());
}

const std::vector<TakenCase>& taken_cases() {
  static const std::vector<TakenCase> cases{
      // The payload staged and noted, the version's place still free.
      {"an empty directory at the version's place",
       [](const Workspace& ws) {
         if (stdfs::exists(widget_dir(ws) + "/2.0.0")) return Moment::kPast;
         const auto dir = staging(ws);
         return dir && stdfs::exists(*dir / "placed") ? Moment::kAt : Moment::kBefore;
       },
       [](const Workspace& ws) { return widget_dir(ws) + "/2.0.0"; },
       1, "Error: version already installed: " + SAMPLE_ID + "@2.0.0\n"},
      // The scratch directory's mark is there, the directory not yet.
      {"the scratch directory's name in $TMPDIR",
       [](const Workspace& ws) {
         if (stdfs::exists(widget_dir(ws) + "/2.0.0")) return Moment::kPast;
         const auto mark = scratch_mark(ws);
         if (!mark) return Moment::kBefore;
         return stdfs::exists(without_mark_suffix(*mark)) ? Moment::kPast : Moment::kAt;
       },
       [](const Workspace& ws) { return without_mark_suffix(*scratch_mark(ws)); },
       0, ""},
  };
  return cases;
}

TEST(TakenNames, WhatSomeoneMakesMeanwhileStaysAndTheRunSaysWhy) {
  Workspace ws;
  ws.install(SAMPLE_ID, "1.0.0");
  const std::string saved = ws.save_store("one");
  const std::string source = ws.source(SAMPLE_ID, "2.0.0");
  for (const TakenCase& c : taken_cases()) {
    SCOPED_TRACE(c.name);
    const bool reached = stop_at_moment(
        ws, saved, {"install", source}, c.where, [&](Workspace& ws, BackgroundRun& run) {
          const std::string taken = c.taken(ws);
          stdfs::create_directory(taken);
          run.kill(SIGCONT);
          const RunResult r = run.wait();
          EXPECT_EQ(r.status, c.status) << r.err;
          EXPECT_EQ(r.err, c.err);
          EXPECT_TRUE(stdfs::is_directory(taken)) << taken << " is gone";
          EXPECT_TRUE(stdfs::is_empty(taken)) << taken << " was replaced";
          stdfs::remove(taken);
          EXPECT_EQ(ws.problems(), "");
          EXPECT_EQ(ws.leftovers(), std::vector<std::string>{});
          EXPECT_EQ(ws.installations().at(SAMPLE_ID).at("versions").size(),
                    c.status == 0 ? 2u : 1u);
        });
    EXPECT_TRUE(reached) << "no stop came at the moment";
  }
}

}  // namespace
}  // namespace zelkon::testing
