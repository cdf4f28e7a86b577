/*
 * Checks how an explicit root, or the environment when there is none, becomes the store's paths,
 * and how the directories for them are made on disk. The resolving tests compare strings only and
 * set the variables they depend on through ScopedEnv, which puts the old values back. The creating
 * tests pass a root inside a TempDir, so the user's own store is not involved.
 */
#include "store/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.h"

namespace zelkon {
namespace {

// Sets or unsets a variable for one test and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before the change below, since setenv and unsetenv may invalidate the pointer getenv
    // returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // Empty if the variable was unset, which the destructor must tell apart from one set to "".
  std::optional<std::string> old_;
};

TEST(ResolvePaths, RootReplacesBothRoots) {
  ScopedEnv data("XDG_DATA_HOME", "/ignored");
  const Paths p = resolve_paths("R");
  EXPECT_EQ(p.plugins_dir, "R/plugins");
  EXPECT_EQ(p.installations_path, "R/installations.json");
  EXPECT_EQ(p.config_dir, "R/config");
  EXPECT_EQ(p.enabled_path, "R/config/enabled.json");
  EXPECT_EQ(data_root(p), "R");
  EXPECT_EQ(resolve_paths("R/").plugins_dir, "R/plugins");
  EXPECT_EQ(data_root(resolve_paths("R/")), "R");
  // An empty root gives a relative path, not "/plugins".
  EXPECT_EQ(resolve_paths("").plugins_dir, "plugins");
}

TEST(ResolvePaths, XdgVariablesCountOnlyWhenNonEmpty) {
  // A null pointer unsets the variable. HOME unset falls back to ".", giving "./.config/zelkon",
  // while an empty HOME gives ".config/zelkon" with no leading slash.
  struct Case {
    const char *data, *config, *home;
    const char *plugins, *config_dir;
  } cases[] = {
      {"/d", nullptr, "/h", "/d/zelkon/plugins", "/h/.config/zelkon"},
      {"", "", "/h", "/h/.local/share/zelkon/plugins", "/h/.config/zelkon"},
      {nullptr, "/c", "/h", "/h/.local/share/zelkon/plugins", "/c/zelkon"},
      {nullptr, nullptr, nullptr, "./.local/share/zelkon/plugins",
       "./.config/zelkon"},
      {nullptr, nullptr, "", ".local/share/zelkon/plugins", ".config/zelkon"},
  };
  for (const Case& c : cases) {
    ScopedEnv d("XDG_DATA_HOME", c.data), k("XDG_CONFIG_HOME", c.config),
        h("HOME", c.home);
    const Paths p = resolve_paths(std::nullopt);
    EXPECT_EQ(p.plugins_dir, c.plugins);
    EXPECT_EQ(p.config_dir, c.config_dir);
    EXPECT_EQ(p.enabled_path, std::string(c.config_dir) + "/enabled.json");
  }
}

TEST(CreateStoreDirectories, CreatesBothAndAcceptsExistingOnes) {
  testing::TempDir dir;
  const Paths p = resolve_paths(dir / "a/b");
  ASSERT_TRUE(create_store_directories(p));
  ASSERT_TRUE(create_store_directories(p));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/plugins"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/config"));
}

TEST(CreateStoreDirectories, PluginsFailureStopsBeforeConfig) {
  testing::TempDir dir;
  // A regular file holds the name, so making the directory fails with EEXIST, error 17.
  testing::write_file(dir / "R/plugins", "");
  auto made = create_store_directories(resolve_paths(dir / "R"));
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message, "cannot create the store directory " + dir / "R/plugins");
  ASSERT_TRUE(made.error().cause);
  EXPECT_EQ(made.error().cause->message, "File exists (os error 17)");
  EXPECT_FALSE(std::filesystem::exists(dir / "R/config"));
}

}  // namespace
}  // namespace zelkon
