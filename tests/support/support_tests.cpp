// The shared test support keeps its promise: whatever a test changed in the
// environment is put back and its folders are gone afterwards.
#include "temp_folder.h"
#include "test_rows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using pelmar::testing::PrintTo;
using pelmar::testing::RowName;
using pelmar::testing::ScopedEnv;
using pelmar::testing::TempFolder;
using pelmar::testing::WindowsFolder;

constexpr const char* kVariable = "PELMAR_SUPPORT_TEST";

// Keeps an unset variable (nullopt) apart from an empty one (""), which the EmptyIsAValue row
// depends on. The value is copied, as a later change to the environment may invalidate the pointer
// from getenv.
std::optional<std::string> variable() {
    const char* value = std::getenv(kVariable);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

struct EnvRow {
    const char* name;
    // In both fields nullopt stands for a variable that is not set.
    std::optional<std::string> before;
    std::optional<std::string> during;
};

class ScopedEnvTest : public testing::TestWithParam<EnvRow> {
protected:
    // A row with an old value sets it itself, and ScopedEnv rightly leaves it there. Rows that
    // start unset do not clear the variable, so it has to be removed here.
    void TearDown() override { ::unsetenv(kVariable); }
};

TEST_P(ScopedEnvTest, SetsForItsLifeThenPutsTheOldValueBack) {
    const EnvRow& row = GetParam();
    if (row.before) {
        ::setenv(kVariable, row.before->c_str(), 1);
    }
    {
        ScopedEnv scoped(kVariable, row.during);
        EXPECT_EQ(variable(), row.during);
    }
    // Checked outside the block, once scoped has been destroyed.
    EXPECT_EQ(variable(), row.before);
}

INSTANTIATE_TEST_SUITE_P(Environment, ScopedEnvTest,
                         testing::Values(EnvRow{"SetWhereUnset", std::nullopt, "new"},
                                         EnvRow{"ReplacesAValue", "old", "new"},
                                         EnvRow{"UnsetsAValue", "old", std::nullopt},
                                         EnvRow{"EmptyIsAValue", std::nullopt, ""}),
                         RowName());

TEST(TempFolderTest, GoesWithEverythingInIt) {
    fs::path kept;
    {
        TempFolder folder("pelmar-support");
        kept = folder.path();
        ASSERT_TRUE(fs::is_directory(kept));
        fs::create_directories(kept / "inner");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the folder goes.
        std::ofstream(kept / "inner" / "file") << "text";
    }
    EXPECT_FALSE(fs::exists(kept));
}

TEST(TempFolderTest, GoesEvenWhenTheTestTookItsWritePermission) {
    fs::path kept;
    {
        // Permission bits do not stop root, so the test would show nothing. The skip also returns
        // from the test, before the check at its end.
        if (::geteuid() == 0) {
            GTEST_SKIP() << "root may write anywhere";
        }
        TempFolder folder("pelmar-support");
        kept = folder.path();
        std::ofstream(kept / "file") << "text";
        // Removing a file needs write permission on the folder that holds it, so the folder's
        // cleanup has to cope with that. The file is written first, while it still can be.
        fs::permissions(kept, fs::perms::owner_write, fs::perm_options::remove);
    }
    EXPECT_FALSE(fs::exists(kept));
}

TEST(TempFolderTest, EachFolderIsFresh) {
    TempFolder first("pelmar-support");
    // Made while the first still exists and with the same prefix, so the prefix alone cannot
    // decide the path.
    TempFolder second("pelmar-support");
    EXPECT_NE(first.path(), second.path());
    EXPECT_TRUE(fs::is_empty(second.path()));
}

TEST(ReadTextTest, MissingFileReadsAsEmpty) {
    TempFolder folder("pelmar-support");
    EXPECT_EQ(pelmar::testing::readText(folder.path() / "none"), "");
}

// XDG_CONFIG_HOME holds a value of its own before each test (put back by
// ScopedEnv, checked above).
class WindowsFolderTest : public testing::Test {
private:
    // As a member of the fixture it outlives the test's body: a WindowsFolder made there is
    // destroyed first and has "/before" to put back.
    ScopedEnv before_{"XDG_CONFIG_HOME", "/before"};
};

TEST_F(WindowsFolderTest, PointsTheConfigHomeAtItsFolderThenPutsItBack) {
    fs::path root;
    {
        WindowsFolder folder("pelmar-support");
        root = folder.root();
        EXPECT_EQ(std::getenv("XDG_CONFIG_HOME"), root.string());
        EXPECT_EQ(folder.winIni(), root / "pelmar" / "WIN.INI");
        folder.write("[PelmarGraph]\nMaxMem=2048\n");
        EXPECT_EQ(folder.text(), "[PelmarGraph]\nMaxMem=2048\n");
    }
    EXPECT_EQ(std::string(std::getenv("XDG_CONFIG_HOME")), "/before");
    EXPECT_FALSE(fs::exists(root));
}

TEST_F(WindowsFolderTest, ConfigHomeMayLieInsideTheFolder) {
    // The second argument names a folder below the root that becomes the config home; the Windows
    // folder is "pelmar" inside that.
    WindowsFolder folder("pelmar-support", "config");
    EXPECT_EQ(std::getenv("XDG_CONFIG_HOME"), (folder.root() / "config").string());
    EXPECT_EQ(folder.windowsDir(), folder.root() / "config" / "pelmar");
    EXPECT_EQ(folder.text(), "") << "no profile until one is written";
}

// PrintTo is called directly, with both optionals empty, to show that a row's name is all that
// gets printed.
TEST(RowsTest, PrintAsTheirNames) {
    std::ostringstream out;
    PrintTo(EnvRow{"SomeCase", std::nullopt, std::nullopt}, &out);
    EXPECT_EQ(out.str(), "SomeCase");
}

} // namespace
