// The command line, answered by the layer before the program starts: what it
// reads, what the process prints and returns for --help, --version and wrong
// usage (all without a display), and the folder the started monitor probes.
#include "command_line.h"
#include "temp_folder.h"
#include "test_rows.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pelmar::StartRequest;
using pelmar::testing::PrintTo;
using pelmar::testing::RowName;
using pelmar::testing::TempFolder;
using Kind = StartRequest::Kind;

// ---------------------------------------------------------------------------
// What the layer reads

struct ReadRow {
    const char* name;
    std::vector<const char*> arguments; // after the program's name
    Kind kind;
    bool cacheFolder;
    // Compared for Kind::Start alone; the other rows leave it empty even when they pass -platform.
    const char* platform;
    // Compared for Kind::Wrong alone, as a prefix, so the rest of the line may change freely.
    const char* wrongStart; // the start of the line saying what is wrong
};

class ReadCommandLineTest : public ::testing::TestWithParam<ReadRow> {};

// Calls readCommandLine directly, without a process, and checks the kind and the cache folder flag
// for every row, then the fields that matter for that kind.
TEST_P(ReadCommandLineTest, TellsWhatIsAskedFor) {
    const ReadRow& row = GetParam();
    std::vector<const char*> argv{"pelmar"};
    argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
    // The null pointer ends the array as it does for main, and the count passed below leaves it
    // out: for --help the array has three entries and the count is 2.
    argv.push_back(nullptr);
    const StartRequest request =
        pelmar::readCommandLine(static_cast<int>(argv.size() - 1), argv.data());
    EXPECT_EQ(request.kind, row.kind);
    EXPECT_EQ(request.cacheFolder, row.cacheFolder);
    if (row.kind == Kind::Start) {
        EXPECT_EQ(request.platform, row.platform);
    }
    if (row.kind == Kind::Wrong) {
        EXPECT_TRUE(request.wrong.starts_with(row.wrongStart)) << request.wrong;
        EXPECT_EQ(request.wrong.find('\n'), std::string::npos) << "one line";
    } else {
        // A request that is not wrong must carry no message.
        EXPECT_TRUE(request.wrong.empty()) << request.wrong;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, ReadCommandLineTest, ::testing::Values(
    ReadRow{"nothing", {}, Kind::Start, false, "", ""},
    ReadRow{"help", {"--help"}, Kind::Help, false, "", ""},
    ReadRow{"short_help", {"-h"}, Kind::Help, false, "", ""},
    ReadRow{"version", {"--version"}, Kind::Version, false, "", ""},
    ReadRow{"help_after_qt_options", {"-platform", "xcb", "-reverse", "--help"}, Kind::Help, false, "", ""},
    ReadRow{"cache_folder", {"--cache-folder"}, Kind::Start, true, "", ""},
    ReadRow{"qt_platform", {"-platform", "offscreen"}, Kind::Start, false, "offscreen", ""},
    ReadRow{"qt_platform_two_dashes", {"--platform", "wayland"}, Kind::Start, false, "wayland", ""},
    ReadRow{"qt_options_with_values",
            {"-style", "fusion", "-display", ":1", "-qwindowtitle", "a title", "--cache-folder",
             "-session", "s", "-name", "n"}, Kind::Start, true, "", ""},
    ReadRow{"qt_options_attached", {"-style=fusion", "--stylesheet=a.qss", "-qmljsdebugger=port:1"},
            Kind::Start, false, "", ""},
    ReadRow{"qt_switches", {"-reverse", "--widgetcount", "-nograb"}, Kind::Start, false, "", ""},
    ReadRow{"unknown_option", {"--bogus"}, Kind::Wrong, false, "", "pelmar: unknown option '--bogus'"},
    ReadRow{"unknown_after_good_ones", {"--cache-folder", "-x"}, Kind::Wrong, false, "",
            "pelmar: unknown option '-x'"},
    ReadRow{"attached_value_to_a_switch", {"-reverse=yes"}, Kind::Wrong, false, "",
            "pelmar: unknown option '-reverse=yes'"},
    ReadRow{"version_with_a_value", {"--version=2"}, Kind::Wrong, false, "",
            "pelmar: unknown option '--version=2'"},
    ReadRow{"an_argument", {"notes.txt"}, Kind::Wrong, false, "",
            "pelmar: unexpected argument 'notes.txt'"},
    ReadRow{"lone_dash", {"-"}, Kind::Wrong, false, "", "pelmar: unexpected argument '-'"},
    ReadRow{"end_of_options", {"--"}, Kind::Wrong, false, "", "pelmar: unexpected argument '--'"},
    ReadRow{"qt_option_without_its_value", {"-platform"}, Kind::Wrong, false, "",
            "pelmar: option '-platform' needs a value"}),
    RowName());
// clang-format on

// ---------------------------------------------------------------------------
// The process: answers and statuses, without a display

QProcessEnvironment withoutDisplay() {
    // Starts from the caller's environment, so that libraries are still found, and takes out what
    // could lead Qt to a display. A program that needed one before answering would then fail here
    // even on a desktop.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    return environment;
}

QString firstLine(const QByteArray& text) {
    // Gives the text before the first line feed, or all of it when there is none.
    return QString::fromLocal8Bit(text).section(QLatin1Char('\n'), 0, 0);
}

struct AnswerRow {
    const char* name;
    QStringList arguments;
    // 0 for an answer that was asked for, 2 for wrong usage.
    int status;
    const char* stdoutFirstLine; // nullptr: nothing on standard output
    const char* stderrStart;     // nullptr: nothing on standard error; else one line
};

class AnswerTest : public ::testing::TestWithParam<AnswerRow> {};

// Runs the built program to its end and checks both streams, so an answer on the wrong stream
// fails as well as a wrong text.
TEST_P(AnswerTest, PrintsAndExits) {
    const AnswerRow& row = GetParam();
    QProcess program;
    program.setProcessEnvironment(withoutDisplay());
    program.start(PELMAR_EXECUTABLE, row.arguments);
    // The 20 seconds only bound a hang. Both streams are read after the end, when their contents
    // are complete.
    ASSERT_TRUE(program.waitForFinished(20000));
    const QByteArray out = program.readAllStandardOutput();
    const QByteArray err = program.readAllStandardError();

    // The exit code means something only after a normal exit, so a crash is told apart first.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), row.status) << err.toStdString();
    if (row.stdoutFirstLine == nullptr) {
        EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    } else {
        EXPECT_EQ(firstLine(out), row.stdoutFirstLine);
        EXPECT_TRUE(out.endsWith('\n'));
    }
    if (row.stderrStart == nullptr) {
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    } else {
        EXPECT_TRUE(err.startsWith(row.stderrStart)) << err.toStdString();
        // Exactly one line feed, which the next check puts at the end, makes the message one
        // complete line.
        EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        EXPECT_TRUE(err.endsWith('\n'));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Options, AnswerTest, ::testing::Values(
    AnswerRow{"help", {"--help"}, 0, "Usage: pelmar [OPTION]...", nullptr},
    AnswerRow{"short_help", {"-h"}, 0, "Usage: pelmar [OPTION]...", nullptr},
    AnswerRow{"version", {"--version"}, 0, "pelmar (Pelmar Graph) " PELMAR_VERSION, nullptr},
    AnswerRow{"version_after_qt_options", {"-platform", "xcb", "--version"}, 0,
              "pelmar (Pelmar Graph) " PELMAR_VERSION, nullptr},
    AnswerRow{"unknown_option", {"--bogus"}, 2, nullptr, "pelmar: unknown option '--bogus'"},
    AnswerRow{"unknown_before_help", {"--bogus", "--help"}, 2, nullptr,
              "pelmar: unknown option '--bogus'"},
    AnswerRow{"an_argument", {"notes.txt"}, 2, nullptr, "pelmar: unexpected argument 'notes.txt'"},
    AnswerRow{"qt_option_without_its_value", {"-style"}, 2, nullptr,
              "pelmar: option '-style' needs a value"}),
    RowName());
// clang-format on

TEST(HelpText, SaysWhatTheProgramIsWhereItsSettingsAreAndHowToOpenSetup) {
    // The path is plain text handed to helpText and looked for in the result; no such file has to
    // exist.
    const std::string help = pelmar::helpText("/home/ann/.config/pelmar/WIN.INI");
    EXPECT_NE(help.find("resource monitor"), std::string::npos) << help;
    EXPECT_NE(help.find("Settings: /home/ann/.config/pelmar/WIN.INI, section [PelmarGraph]"),
              std::string::npos)
        << help;
    EXPECT_NE(help.find("choose Setup..."), std::string::npos) << help;
    for (const char* option : {"--help", "--version", "--cache-folder", "-platform"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

// ---------------------------------------------------------------------------
// The started monitor: the folder it probes

// Waits until a file named `file` is created (or moved in) in its folder,
// following the folders above it as they are made; false after the guard
// time, which only keeps a broken program from hanging the test.
bool waitForCreation(const fs::path& file, int guardMilliseconds) {
    // Non-blocking, so that the read can never hang; the waiting is left to poll, which has a time
    // limit.
    const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    bool created = false;
    // Adds up the polls that brought nothing, 100 ms each, rather than reading a clock: a guard of
    // 30000 allows 300 of them, and time spent handling events is not counted.
    int waited = 0;
    // Climbs from the file's folder until one exists; for an absolute path it ends at the root at
    // the latest.
    const auto deepestFolder = [&file] {
        fs::path folder = file.parent_path();
        while (!fs::is_directory(folder)) {
            folder = folder.parent_path();
        }
        return folder;
    };
    while (!created && waited < guardMilliseconds) {
        // Watch the deepest folder on the way that exists; when it is the
        // file's own, wait for the file, else for the next folder down.
        const fs::path watched = deepestFolder();
        const int watch =
            ::inotify_add_watch(fd, watched.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
        if (watch < 0) {
            break;
        }
        // A watch reports only direct entries of its folder, so the file's own events can come
        // only once its parent is the folder watched.
        const bool wantFile = watched == file.parent_path();
        // A folder made before the watch was set sends no event, and waiting for one would use up
        // the guard time. Looking again after the watch is set closes that gap.
        if (!wantFile && deepestFolder() != watched) {
            // A folder further down appeared between the look and the watch.
            ::inotify_rm_watch(fd, watch);
            continue;
        }
        // For the file this loop ends when it is created; for a folder on the way, at any new
        // entry, after which the outer loop looks again how deep the path goes. Either ends with
        // the guard time.
        bool changed = false;
        while (!changed && waited < guardMilliseconds) {
            pollfd ready{fd, POLLIN, 0};
            const int step = 100;
            if (::poll(&ready, 1, step) <= 0) {
                waited += step;
                continue;
            }
            // The events are read in place through a cast, so the buffer needs their alignment. It
            // has room for 16 events with names of the greatest length.
            alignas(inotify_event) std::array<char, 16 * (sizeof(inotify_event) + NAME_MAX + 1)>
                buffer{};
            const ssize_t length = ::read(fd, buffer.data(), buffer.size());
            // One read can bring several events. A failed read gives -1, and the loop does not
            // run.
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                // An event is followed by its name, padded to len bytes, so the step differs from
                // event to event. It is taken before the checks below, so that a skipped event
                // cannot be met again.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                // Removing a watch queues an event of its own, so leftovers of an earlier folder
                // can still arrive here.
                if (event->wd != watch) {
                    continue;
                }
                if (wantFile) {
                    // The event is enough, without a look at the disk: SampleDiskProbe deletes its
                    // file right after writing it, and a look could come too late.
                    created = created || (event->len > 0 && file.filename() == event->name);
                } else {
                    changed = true;
                }
            }
            changed = changed || created;
        }
        ::inotify_rm_watch(fd, watch);
    }
    ::close(fd);
    return created;
}

struct FolderRow {
    const char* name;
    QStringList arguments;
    // A relative value is either joined to the test's folder or, with cacheHomeBelowTest false,
    // passed on unchanged to see that the program does not use it.
    const char* cacheHome;   // XDG_CACHE_HOME; nullptr: unset
    bool cacheHomeBelowTest; // cacheHome is below the test's folder, else taken as it is
    const char* probed;      // the folder the probe file appears in, below the test's folder
};

class ProbeFolderTest : public ::testing::TestWithParam<FolderRow> {};

// Starts the monitor in a folder tree of its own, with separate home and work folders, and waits
// for the probe file in the expected one, then checks that the other folders got none.
TEST_P(ProbeFolderTest, ProbeFileAppearsThere) {
    const FolderRow& row = GetParam();
    TempFolder root("pelmar-folder");
    const fs::path home = root.path() / "home";
    const fs::path work = root.path() / "work";
    fs::create_directories(home);
    fs::create_directories(work);

    QProcessEnvironment environment = withoutDisplay();
    // Home and configuration both lie in the test's folder, so the settings and caches of whoever
    // runs the test play no part.
    environment.insert("HOME", QString::fromStdString(home.string()));
    environment.insert("XDG_CONFIG_HOME",
                       QString::fromStdString((root.path() / "config").string()));
    // Removed first, because the copied environment may bring a value of its own and a null row
    // must run with none.
    environment.remove("XDG_CACHE_HOME");
    if (row.cacheHome != nullptr) {
        const fs::path cacheHome =
            row.cacheHomeBelowTest ? root.path() / row.cacheHome : fs::path(row.cacheHome);
        environment.insert("XDG_CACHE_HOME", QString::fromStdString(cacheHome.string()));
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    // The folder the probe goes to when --cache-folder is not given.
    program.setWorkingDirectory(QString::fromStdString(work.string()));
    // Qt's own option picks the platform: there is no display and no
    // QT_QPA_PLATFORM.
    program.start(PELMAR_EXECUTABLE, QStringList(row.arguments) << "-platform"
                                                                << "offscreen");
    // Without a running process the wait below would only use up its guard time.
    ASSERT_TRUE(program.waitForStarted(20000));

    const fs::path probed = root.path() / row.probed;
    EXPECT_TRUE(waitForCreation(probed / "pelmar.tmp", 30000))
        << "no probe file in " << probed << "; the program said "
        << program.readAllStandardError().toStdString();
    // The monitor must go on after its probe; one that probed once and ended would pass the check
    // above.
    EXPECT_EQ(program.state(), QProcess::Running);

    program.kill();
    // Waits for the process to be gone, so that no probe can run while the folders are checked.
    program.waitForFinished(20000);
    for (const fs::path& other : {home, work}) {
        // The expected folder is left out: the kill can fall between the making and the deleting
        // of the probe file and leave it there.
        if (other != probed) {
            EXPECT_FALSE(fs::exists(other / "pelmar.tmp")) << other;
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Folders, ProbeFolderTest, ::testing::Values(
    FolderRow{"from_a_shell_the_current_folder", {}, nullptr, false, "work"},
    FolderRow{"from_a_shell_xdg_cache_home_changes_nothing", {}, "cache", true, "work"},
    FolderRow{"cache_folder_made_in_home", {"--cache-folder"}, nullptr, false,
              "home/.cache/pelmar"},
    FolderRow{"cache_folder_under_xdg_cache_home", {"--cache-folder"}, "cache/deeper", true,
              "cache/deeper/pelmar"},
    FolderRow{"relative_xdg_cache_home_is_not_used", {"--cache-folder"}, "cache", false,
              "home/.cache/pelmar"}),
    RowName());
// clang-format on

} // namespace
