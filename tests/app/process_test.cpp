// The program as a process: without a display it says so in one line and
// fails, naming a missing platform plugin's package; the command line the
// entry function gets.
#include "main_start.h"
#include "test_rows.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <vector>

namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// The variables are added after the inherited display settings have been removed, so a row with
// none leaves the program without any.
struct DisplayRow {
    const char* name;
    std::vector<std::pair<const char*, const char*>> environment;
};

class NoDisplayTest : public ::testing::TestWithParam<DisplayRow> {};

TEST_P(NoDisplayTest, SaysSoInOneLineAndFails) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The rest of the environment is inherited, but these three could give the program a working
    // display or another platform on the machine that runs the tests.
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    for (const auto& [name, value] : GetParam().environment) {
        environment.insert(name, value);
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(PELMAR_EXECUTABLE, {});
    // Exit status and output are only meaningful once the process has ended. A program that did
    // find a display would keep running and fail here after 20 seconds.
    ASSERT_TRUE(program.waitForFinished(20000));

    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "an exit, not a crash";
    EXPECT_NE(program.exitCode(), 0);
    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_TRUE(error.startsWith("pelmar: ")) << error.toStdString();
    // One newline in all, and that one at the end, means exactly one complete line.
    EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
    EXPECT_TRUE(error.endsWith('\n'));
}

// The rows reach the failure by different ways: no setting at all, a platform chosen without its
// display, and a display address without a chosen platform.
INSTANTIATE_TEST_SUITE_P(
    Environments, NoDisplayTest,
    ::testing::Values(DisplayRow{"Nothing", {}},
                      DisplayRow{"XcbWithoutDisplay", {{"QT_QPA_PLATFORM", "xcb"}}},
                      DisplayRow{"WaylandWithoutSocket", {{"QT_QPA_PLATFORM", "wayland"}}},
                      DisplayRow{"UnreachableDisplay", {{"DISPLAY", ":65000"}}}),
    RowName());

TEST(MissingPluginTest, OneLineNamesThePluginNotTheDisplay) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Replaces an inherited choice of platform. DISPLAY and WAYLAND_DISPLAY are left as they are,
    // since the line must blame the plugin whether or not there is a display.
    environment.insert("QT_QPA_PLATFORM", "nosuchplugin");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(PELMAR_EXECUTABLE, {});
    ASSERT_TRUE(program.waitForFinished(20000));

    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "an exit, not a crash";
    EXPECT_NE(program.exitCode(), 0);
    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    // The whole output is compared, so any additional text from Qt would fail the test. No package
    // is named for a plugin the program does not know.
    EXPECT_EQ(error, "pelmar: the Qt platform plugin \"nosuchplugin\" is not installed\n");
}

// The cause is the text Qt gives for the failure. The line is the bare message, without the
// "pelmar: " in front and the newline that the process tests above see.
struct FailureRow {
    const char* name;
    const char* cause;
    const char* line;
};

class StartUpFailureTest : public ::testing::TestWithParam<FailureRow> {};

TEST_P(StartUpFailureTest, LineSaysWhatIsMissing) {
    EXPECT_EQ(pelmar::startUpFailure(GetParam().cause), GetParam().line);
}

// A "Could not find" text is reduced to the plugin's name, plus its package if that is known; the
// folder searched, such as /opt/qt, is dropped. Any other cause is kept whole behind "cannot open
// the display: ". The last row names xcb as well but must take this second way, because a plugin
// that was found is not missing.
INSTANTIATE_TEST_SUITE_P(
    Causes, StartUpFailureTest,
    ::testing::Values(
        FailureRow{"Wayland", "Could not find the Qt platform plugin \"wayland\" in \"\"",
                   "the Qt platform plugin \"wayland\" is not installed; the Debian package "
                   "qt6-wayland provides it"},
        FailureRow{"WaylandEgl", "Could not find the Qt platform plugin \"wayland-egl\" in \"\"",
                   "the Qt platform plugin \"wayland-egl\" is not installed; the Debian package "
                   "qt6-wayland provides it"},
        FailureRow{"Xcb", "Could not find the Qt platform plugin \"xcb\" in \"/opt/qt\"",
                   "the Qt platform plugin \"xcb\" is not installed; the Debian package "
                   "libqt6gui6 provides it"},
        FailureRow{"Vnc", "Could not find the Qt platform plugin \"vnc\" in \"\"",
                   "the Qt platform plugin \"vnc\" is not installed; the Debian package "
                   "qt6-qpa-plugins provides it"},
        FailureRow{"UnknownPlugin", "Could not find the Qt platform plugin \"mine\" in \"\"",
                   "the Qt platform plugin \"mine\" is not installed"},
        FailureRow{"DisplayRefused", "could not connect to display :65000",
                   "cannot open the display: could not connect to display :65000"},
        FailureRow{"PluginFoundButNotLoaded",
                   "Could not load the Qt platform plugin \"xcb\" in \"\" even though it was "
                   "found.",
                   "cannot open the display: Could not load the Qt platform plugin \"xcb\" in "
                   "\"\" even though it was found."}),
    RowName());

// argv starts with the program's name, as main gets it; the expected line leaves it out.
struct LineRow {
    const char* name;
    std::vector<const char*> argv;
    const char* line;
};

class CommandLineTest : public ::testing::TestWithParam<LineRow> {};

TEST_P(CommandLineTest, ArgumentsAfterTheNameSeparatedByBlanks) {
    // The casts only give the strings the type that main's argv has; they point at literals, so
    // commandLine must not write to them. No null pointer ends this array, so the count alone must
    // bound the reading.
    std::vector<char*> argv;
    for (const char* argument : GetParam().argv) {
        argv.push_back(const_cast<char*>(argument));
    }
    EXPECT_EQ(pelmar::commandLine(static_cast<int>(argv.size()), argv.data()), GetParam().line);
}

// Arguments are joined without quotes: "a" and "b c" give "a b c", from which the original
// division can no longer be told. The name alone gives an empty line, not a blank.
INSTANTIATE_TEST_SUITE_P(Lines, CommandLineTest,
                         ::testing::Values(LineRow{"NameOnly", {"pelmar"}, ""},
                                           LineRow{"OneArgument", {"pelmar", "-x"}, "-x"},
                                           LineRow{"Two", {"pelmar", "a", "b c"}, "a b c"}),
                         RowName());

} // namespace
