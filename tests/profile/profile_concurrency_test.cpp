// Several processes on one WIN.INI at the same moment, as several running
// instances of the program are.

#include "profile.h"
#include "profile_fixture.h"
#include "windows.h"

#include <map>
#include <vector>

namespace pelmar::testing {
namespace {

constexpr int kKeysPerWriter = 200;

// Starts children that each wait at a shared gate, opens the gate for all
// of them at once, and collects their exit codes.
std::vector<int> runTogether(const std::vector<std::function<int()>>& bodies) {
    int gate[2];
    if (::pipe(gate) != 0) {
        return {};
    }
    std::vector<pid_t> children;
    for (const auto& body : bodies) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char go = 0;
            const bool opened = ::read(gate[0], &go, 1) == 1;
            int code = 125;
            try {
                code = opened ? body() : 124;
            } catch (...) {
            }
            ::_exit(code);
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    const std::string go(bodies.size(), 'g');
    const bool released = ::write(gate[1], go.data(), go.size()) == static_cast<ssize_t>(go.size());
    ::close(gate[1]);
    std::vector<int> codes;
    for (const pid_t pid : children) {
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
            codes.push_back(-1);
            continue;
        }
        codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    EXPECT_TRUE(released);
    return codes;
}

std::string keyName(char writer, int i) {
    return std::string(1, writer) + std::to_string(i);
}

// Writes its own keys, each with its index as the value; exits 0 when every
// write reported success.
std::function<int()> writerOf(char writer) {
    return [writer] {
        int failures = 0;
        for (int i = 0; i < kKeysPerWriter; ++i) {
            const std::string key = keyName(writer, i);
            const std::string value = std::to_string(i);
            if (WriteProfileString("PelmarGraph", key.c_str(), value.c_str()) != TRUE) {
                ++failures;
            }
        }
        return failures == 0 ? 0 : 1;
    };
}

TEST_F(ProfileTest, TwoProcessesWritingDifferentKeysLoseNone) {
    writeIni("; shared by two instances\n[Other]\nKeep=1\n");
    const auto codes = runTogether({writerOf('A'), writerOf('B')});
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));

    const auto entries = readIniSection(iniPath(), "PelmarGraph");
    ASSERT_TRUE(entries.has_value());
    std::map<std::string, std::string> found;
    for (const auto& entry : *entries) {
        found[entry.key] = entry.value;
    }
    for (const char writer : {'A', 'B'}) {
        for (int i = 0; i < kKeysPerWriter; ++i) {
            EXPECT_EQ(found[keyName(writer, i)], std::to_string(i)) << keyName(writer, i);
        }
    }
    EXPECT_EQ(found.size(), 2u * kKeysPerWriter);
    EXPECT_EQ(readIniString(iniPath(), "Other", "Keep"), "1");
    expectOnlyProfileFiles();
}

TEST_F(ProfileTest, ReaderSeesWholeFileWhileAnotherProcessWrites) {
    writeIni("[PelmarGraph]\nFixed=7\n");
    // The reader counts every read that did not find the key that is in
    // every version of the file.
    constexpr int kReads = 2000;
    const auto reader = [] {
        int misses = 0;
        for (int i = 0; i < kReads; ++i) {
            if (GetProfileInt("PelmarGraph", "Fixed", 0) != 7) {
                ++misses;
            }
        }
        return misses == 0 ? 0 : 1;
    };
    const auto codes = runTogether({writerOf('A'), reader});
    EXPECT_EQ(codes, (std::vector<int>{0, 0})) << "second: a read saw a partial file";
    EXPECT_EQ(GetProfileInt("PelmarGraph", "A199", 0), 199);
}

} // namespace
} // namespace pelmar::testing
