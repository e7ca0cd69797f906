// A private Windows directory for each test: XDG_CONFIG_HOME and HOME point
// into a fresh temporary folder, which is removed afterwards.
#pragma once

#include "file_replace.h"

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
// Table rows print as their name in test output.
template <typename Row>
requires requires(const Row& row) {
    row.name;
}
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}
} // namespace

// Sets an environment variable for the life of the object, then puts the
// old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set(value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() { set(old_); }

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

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
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "pelmar-profile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        config_.emplace("XDG_CONFIG_HOME", (root_ / "config").string());
        home_.emplace("HOME", (root_ / "home").string());
    }

    void TearDown() override {
        setFileFault(std::nullopt);
        config_.reset();
        home_.reset();
        std::error_code ec;
        // A test may have taken the write permission away.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }

    const fs::path& root() const { return root_; }
    fs::path windowsDir() const { return root_ / "config" / "pelmar"; }
    fs::path iniPath() const { return windowsDir() / "WIN.INI"; }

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
    fs::path root_;
    std::optional<ScopedEnv> config_;
    std::optional<ScopedEnv> home_;
};

} // namespace pelmar::testing
