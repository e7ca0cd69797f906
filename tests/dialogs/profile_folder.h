// A Windows directory of the test's own: XDG_CONFIG_HOME points into a fresh
// temporary folder while the test runs, and the folder goes afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace dialogtest {

class ProfileFolder {
public:
    ProfileFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pelmar-dialogs-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no temporary folder");
        root = pattern;
        if (const char* previous = std::getenv("XDG_CONFIG_HOME"))
            saved = previous;
        setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    }

    ~ProfileFolder() {
        if (saved)
            setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }

    std::filesystem::path winIni() const { return root / "pelmar" / "WIN.INI"; }

    void write(const std::string& text) const {
        std::filesystem::create_directories(winIni().parent_path());
        std::ofstream(winIni()) << text;
    }

    // The whole file; empty when there is none.
    std::string text() const {
        std::ifstream file(winIni());
        std::ostringstream contents;
        contents << file.rdbuf();
        return contents.str();
    }

    // The value of key in [PelmarGraph] as the file holds it; none when the
    // key is not there.
    std::optional<std::string> value(const std::string& key) const {
        std::istringstream lines(text());
        std::string line;
        bool inSection = false;
        while (std::getline(lines, line)) {
            if (!line.empty() && line[0] == '[') {
                inSection = line.rfind("[PelmarGraph]", 0) == 0;
                continue;
            }
            if (inSection && line.rfind(key + "=", 0) == 0)
                return line.substr(key.size() + 1);
        }
        return std::nullopt;
    }

private:
    std::filesystem::path root;
    std::optional<std::string> saved;
};

} // namespace dialogtest
