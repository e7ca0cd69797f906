// A private Windows directory for each test, with HOME in the same
// temporary folder; and the file helpers the profile tests share.
#pragma once

#include "file_replace.h"
#include "profile_testing.h"
#include "temp_folder.h"
#include "test_rows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelmar::testing {

namespace fs = std::filesystem;

namespace {
// Table rows print as their name in test output; the rows live in each
// file's unnamed namespace, where GoogleTest looks for PrintTo.
using pelmar::testing::PrintTo;
} // namespace

inline std::optional<std::string> fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << file;
}

inline std::set<std::string> entriesOf(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

inline unsigned permissionsOf(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(::lstat(file.c_str(), &status), 0) << file;
    return status.st_mode & 07777;
}

// Runs body in a child process and returns its exit code (or 128 plus the
// signal that ended it). The child never returns into the test runner.
inline int exitCodeOf(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 125;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class ProfileTest : public ::testing::Test {
protected:
    const fs::path& root() const { return folder_.root(); }
    fs::path windowsDir() const { return folder_.windowsDir(); }
    fs::path iniPath() const { return folder_.winIni(); }

    void writeIni(const std::string& text) { writeText(iniPath(), text); }
    std::optional<std::string> iniText() const { return fileText(iniPath()); }

    // What the Windows directory may hold after any write: the profile and
    // the writers' lock file, never a temporary file.
    void expectOnlyProfileFiles() const {
        for (const auto& name : entriesOf(windowsDir())) {
            EXPECT_TRUE(name == "WIN.INI" || name == ".WIN.INI.lock") << "left behind: " << name;
        }
    }

private:
    WindowsFolder folder_{"pelmar-profile", "config"};
    ScopedEnv home_{"HOME", (folder_.root() / "home").string()};
};

} // namespace pelmar::testing
