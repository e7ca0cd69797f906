// The program as a process: without a display it says so in one line and
// fails; the command line the entry function gets.
#include "main_start.h"
#include "test_rows.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <vector>

namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

struct DisplayRow {
    const char* name;
    std::vector<std::pair<const char*, const char*>> environment;
};

class NoDisplayTest : public ::testing::TestWithParam<DisplayRow> {};

TEST_P(NoDisplayTest, SaysSoInOneLineAndFails) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    for (const auto& [name, value] : GetParam().environment) {
        environment.insert(name, value);
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(PELMAR_EXECUTABLE, {});
    ASSERT_TRUE(program.waitForFinished(20000));

    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "an exit, not a crash";
    EXPECT_NE(program.exitCode(), 0);
    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_TRUE(error.startsWith("pelmar: ")) << error.toStdString();
    EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
    EXPECT_TRUE(error.endsWith('\n'));
}

INSTANTIATE_TEST_SUITE_P(
    Environments, NoDisplayTest,
    ::testing::Values(DisplayRow{"Nothing", {}},
                      DisplayRow{"XcbWithoutDisplay", {{"QT_QPA_PLATFORM", "xcb"}}},
                      DisplayRow{"WaylandWithoutSocket", {{"QT_QPA_PLATFORM", "wayland"}}},
                      DisplayRow{"UnreachableDisplay", {{"DISPLAY", ":65000"}}}),
    RowName());

struct LineRow {
    const char* name;
    std::vector<const char*> argv;
    const char* line;
};

class CommandLineTest : public ::testing::TestWithParam<LineRow> {};

TEST_P(CommandLineTest, ArgumentsAfterTheNameSeparatedByBlanks) {
    std::vector<char*> argv;
    for (const char* argument : GetParam().argv) {
        argv.push_back(const_cast<char*>(argument));
    }
    EXPECT_EQ(pelmar::commandLine(static_cast<int>(argv.size()), argv.data()), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Lines, CommandLineTest,
                         ::testing::Values(LineRow{"NameOnly", {"pelmar"}, ""},
                                           LineRow{"OneArgument", {"pelmar", "-x"}, "-x"},
                                           LineRow{"Two", {"pelmar", "a", "b c"}, "a b c"}),
                         RowName());

} // namespace
