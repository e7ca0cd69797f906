// Folders and environment of a test's own, put back or removed when the
// test ends so nothing is left behind.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

namespace pelmar::testing {

// Sets an environment variable for the life of the object (none unsets it),
// then puts the old value back.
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

// A fresh temporary folder, removed with everything in it when the object
// goes. Throws when no folder can be made, which fails the test.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "pelmar-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("no temporary folder for " + prefix);
        }
        path_ = pattern;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code error;
        // A test may have taken the write permission away.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(path_, error);
    }

    const std::filesystem::path& path() const { return path_; }

    // Writes a file at a path relative to the folder, making its folders.
    void write(const std::filesystem::path& relative, const std::string& text) const {
        std::filesystem::create_directories((path_ / relative).parent_path());
        std::ofstream(path_ / relative) << text;
    }

private:
    std::filesystem::path path_;
};

// The whole text of a file; empty when there is none.
inline std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A Windows directory of the test's own: while the object lives,
// XDG_CONFIG_HOME points at a fresh temporary folder (or at configHome
// inside it), and the folder goes afterwards.
class WindowsFolder {
public:
    explicit WindowsFolder(const std::string& prefix, const std::filesystem::path& configHome = {})
        : folder_(prefix),
          configHome_(configHome.empty() ? folder_.path() : folder_.path() / configHome),
          env_("XDG_CONFIG_HOME", configHome_.string()) {}

    const std::filesystem::path& root() const { return folder_.path(); }
    std::filesystem::path windowsDir() const { return configHome_ / "pelmar"; }
    std::filesystem::path winIni() const { return windowsDir() / "WIN.INI"; }

    void write(const std::string& text) const {
        std::filesystem::create_directories(winIni().parent_path());
        std::ofstream(winIni()) << text;
    }

    // The whole profile; empty when there is none.
    std::string text() const { return readText(winIni()); }

private:
    TempFolder folder_;
    std::filesystem::path configHome_;
    ScopedEnv env_;
};

} // namespace pelmar::testing
