// The INI reader and writer on a named file, as the layer uses them for
// SYSTEM.INI.

#include "profile.h"
#include "profile_fixture.h"

namespace pelmar::testing {
namespace {

// Runs the INI reader and writer on SYSTEM.INI in the test's Windows directory. The reading tests
// share this text, whose odd lines each stand for a rule: blanks around a key, a line without an
// equals sign, a repeated key, and a section that comes twice in different case. The writing test
// starts without a file and compares the whole text as it goes.
const std::string kSystemIni = "[boot]\n"
                               "shell=progman.exe\n"
                               "\n"
                               "[Drives]\n"
                               "; letters mapped to folders\n"
                               "C=/\n"
                               " d = /home \n"
                               "no equals sign here\n"
                               "c=/ignored/repeat\n"
                               "[empty]\n"
                               "[drives]\n"
                               "E=/srv\n";

class IniFileTest : public ProfileTest {
protected:
    fs::path systemIni() const { return windowsDir() / "SYSTEM.INI"; }
};

TEST_F(IniFileTest, ReadsStringOfNamedFile) {
    writeText(systemIni(), kSystemIni);
    EXPECT_EQ(readIniString(systemIni(), "boot", "SHELL"), "progman.exe");
    EXPECT_EQ(readIniString(systemIni(), "drives", "D"), "/home");
    // The key is there twice; the first line wins, so the answer is "/" and not "/ignored/repeat".
    EXPECT_EQ(readIniString(systemIni(), "drives", "c"), "/");
    EXPECT_EQ(readIniString(systemIni(), "drives", "F"), std::nullopt);
    EXPECT_EQ(readIniString(systemIni(), "nosuch", "C"), std::nullopt);
    EXPECT_EQ(readIniString(windowsDir() / "MISSING.INI", "drives", "C"), std::nullopt);
}

TEST_F(IniFileTest, ListsSectionOnceEachKeyInFileOrder) {
    writeText(systemIni(), kSystemIni);
    const auto entries = readIniSection(systemIni(), "DRIVES");
    ASSERT_TRUE(entries.has_value());
    // Both drives sections count as one, giving C, d and E. The comment, the line without an
    // equals sign and the repeated c are left out.
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0].key, "C");
    EXPECT_EQ((*entries)[0].value, "/");
    // Names match in any case, but the key comes back as the file spells it.
    EXPECT_EQ((*entries)[1].key, "d");
    EXPECT_EQ((*entries)[1].value, "/home");
    EXPECT_EQ((*entries)[2].key, "E");
    EXPECT_EQ((*entries)[2].value, "/srv");
}

TEST_F(IniFileTest, EmptySectionToldFromMissingOne) {
    writeText(systemIni(), kSystemIni);
    const auto empty = readIniSection(systemIni(), "empty");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(readIniSection(systemIni(), "nosuch"), std::nullopt);
    EXPECT_EQ(readIniSection(windowsDir() / "MISSING.INI", "drives"), std::nullopt);
}

TEST_F(IniFileTest, WritesNamedFileAndReportsErrors) {
    // The result is an error that tests false on success, so EXPECT_FALSE here means the write
    // worked.
    EXPECT_FALSE(writeIniString(systemIni(), "drives", "C", "/"));
    EXPECT_FALSE(writeIniString(systemIni(), "drives", "D", "/home"));
    EXPECT_EQ(fileText(systemIni()), "[drives]\nC=/\nD=/home\n");
    // No value deletes the key's line; further down, no key either deletes the whole section.
    EXPECT_FALSE(writeIniString(systemIni(), "drives", "C", std::nullopt));
    EXPECT_EQ(fileText(systemIni()), "[drives]\nD=/home\n");
    // Written out, this would be "C==/", which a reader splits at the first equals sign and finds
    // as C.
    EXPECT_EQ(writeIniString(systemIni(), "drives", "C=", "/"), std::errc::invalid_argument);
    EXPECT_FALSE(writeIniString(systemIni(), "drives", std::nullopt, std::nullopt));
    EXPECT_EQ(fileText(systemIni()), "");
    EXPECT_EQ(writeIniString({}, "drives", "C", "/"), std::errc::invalid_argument);
}

} // namespace
} // namespace pelmar::testing
