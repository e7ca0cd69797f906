// A Windows directory of the test's own, which also reads single keys of the
// program's section as the file holds them.
#pragma once

#include "temp_folder.h"

#include <optional>
#include <sstream>
#include <string>

namespace dialogtest {

class ProfileFolder : public pelmar::testing::WindowsFolder {
public:
    ProfileFolder() : WindowsFolder("pelmar-dialogs") {}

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
};

} // namespace dialogtest
