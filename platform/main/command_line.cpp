/*
 * Reads the program's arguments into a StartRequest and acts on it before Qt gets argv.
 * readCommandLine only parses; answerCommandLine calls it, then either prints a text and gives an
 * exit status, or prepares the environment, the current folder and argv for the start. Qt's own
 * options are checked against a table here but left in argv. Nothing in the process is changed
 * until the whole command line has been accepted.
 */
#include "command_line.h"

#include "profile.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace pelmar {

namespace {

constexpr int statusWrongUsage = 2;

// The options QGuiApplication, QApplication and the xcb platform plugin take
// out of argv, with one dash or two; those that take a value take the next
// argument.
struct QtOption {
    std::string_view name;
    // Decides whether readCommandLine steps over the next argument. If this were false for an
    // option with a value, the value would be judged as an argument of its own, and refused when
    // it has no dash.
    bool takesValue;
};

constexpr std::array qtOptions = {
    QtOption{"platform", true},
    QtOption{"platformpluginpath", true},
    QtOption{"platformtheme", true},
    QtOption{"plugin", true},
    QtOption{"qwindowgeometry", true},
    QtOption{"qwindowicon", true},
    QtOption{"qwindowtitle", true},
    QtOption{"session", true},
    QtOption{"style", true},
    QtOption{"stylesheet", true},
    QtOption{"display", true},
    QtOption{"geometry", true},
    QtOption{"name", true},
    QtOption{"title", true},
    QtOption{"visual", true},
    QtOption{"reverse", false},
    QtOption{"widgetcount", false},
    QtOption{"testability", false},
    QtOption{"nograb", false},
    QtOption{"dograb", false},
};

// Options Qt reads only in the form -name=value.
constexpr std::array qtAttachedOptions = {std::string_view("style"), std::string_view("stylesheet"),
                                          std::string_view("qmljsdebugger")};

// The option's name without its one or two leading dashes.
std::string_view optionName(std::string_view argument) {
    // The argument must not be empty: remove_prefix(1) on an empty view is undefined. At most two
    // dashes go, so "---style" becomes "-style", which matches no option.
    argument.remove_prefix(1);
    if (argument.starts_with('-')) {
        argument.remove_prefix(1);
    }
    return argument;
}

// Compares the whole name, so "platform=xcb" is not found and readCommandLine refuses it. The
// pointer leads into the constant table and stays valid.
const QtOption* findQtOption(std::string_view name) {
    for (const QtOption& option : qtOptions) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

bool isQtAttachedOption(std::string_view name) {
    const auto equals = name.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    for (const std::string_view option : qtAttachedOptions) {
        // Only the part before the first equals sign counts: "style=a=b" is compared as "style",
        // and "style=" passes with an empty value.
        if (name.substr(0, equals) == option) {
            return true;
        }
    }
    return false;
}

StartRequest wrong(std::string line) {
    StartRequest request;
    request.kind = StartRequest::Kind::Wrong;
    request.wrong = std::move(line);
    return request;
}

StartRequest answerOnly(StartRequest::Kind kind) {
    StartRequest request;
    request.kind = kind;
    return request;
}

// Makes the cache folder if it is missing and makes it the current folder;
// the reason when that fails.
std::optional<std::string> enterCacheFolder() {
    const fs::path folder = cacheFolder();
    if (folder.empty()) {
        return std::string("there is no home folder for the cache folder");
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The error code is asked, not the returned bool, which is also false when the folder was
    // already there.
    if (ec) {
        return "cannot make the cache folder " + folder.string() + ": " + ec.message();
    }
    fs::current_path(folder, ec);
    if (ec) {
        return "cannot enter the cache folder " + folder.string() + ": " + ec.message();
    }
    return std::nullopt;
}

// Takes every --cache-folder out of argv, keeping argv[argc] the null pointer.
void removeLayerOptions(int& argc, char** argv) {
    // Starts behind the program's name. kept never passes i, so the arguments move down in place:
    // {pelmar, --cache-folder, -reverse} becomes {pelmar, -reverse}, with argc 2 and argv[2] null.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) != "--cache-folder") {
            argv[kept++] = argv[i];
        }
    }
    argv[kept] = nullptr;
    argc = kept;
}

} // namespace

StartRequest readCommandLine(int argc, const char* const* argv) {
    StartRequest request;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            // Ends the parse at once: later arguments are not looked at and what was gathered is
            // dropped, but a wrong argument before this one has already been refused.
            return answerOnly(StartRequest::Kind::Help);
        }
        if (argument == "--version") {
            return answerOnly(StartRequest::Kind::Version);
        }
        if (argument == "--cache-folder") {
            request.cacheFolder = true;
            continue;
        }
        // Refuses "", "-" and "--" as well as plain words, which gives optionName the length it
        // relies on.
        if (argument.size() < 2 || argument[0] != '-' || argument == "--") {
            return wrong("pelmar: unexpected argument '" + std::string(argument) +
                         "' (the monitor takes no arguments; see pelmar --help)");
        }
        const std::string_view name = optionName(argument);
        // "-style=fusion" carries its value, so i stays where it is; "-style fusion" goes on to
        // the table below.
        if (isQtAttachedOption(name)) {
            continue;
        }
        if (const QtOption* option = findQtOption(name)) {
            if (!option->takesValue) {
                continue;
            }
            // Takes the next argument whatever it looks like: in "-title --help" the second is the
            // title. With "-platform" last, i reaches argc and the line is refused.
            if (++i >= argc) {
                return wrong("pelmar: option '" + std::string(argument) +
                             "' needs a value (see pelmar --help)");
            }
            // answerCommandLine needs just these two values; Qt reads the others from argv. When
            // an option is repeated, the last value stays.
            if (name == "platform") {
                request.platform = argv[i];
            } else if (name == "display") {
                request.display = argv[i];
            }
            continue;
        }
        return wrong("pelmar: unknown option '" + std::string(argument) + "' (see pelmar --help)");
    }
    return request;
}

std::string helpText(const fs::path& settingsFile) {
    const std::string settings =
        settingsFile.empty() ? std::string("~/.config/pelmar/WIN.INI") : settingsFile.string();
    return "Usage: pelmar [OPTION]...\n"
           "Pelmar Graph, a resource monitor that lives as an icon. Every sample it\n"
           "measures free memory, the largest free block, timer punctuality, the speed\n"
           "of a small file probe, task headroom and the free space of each drive, and\n"
           "draws them as a wedge chart into its own icon.\n"
           "\n"
           "The probe file, pelmar.tmp, is made and removed in the folder the monitor\n"
           "starts in.\n"
           "\n"
           "Options:\n"
           "  -h, --help          show this help and exit\n"
           "      --version       show the version and exit\n"
           "      --cache-folder  start in the cache folder, ~/.cache/pelmar\n"
           "                      ($XDG_CACHE_HOME/pelmar when that is set), made\n"
           "                      when missing; the desktop entry starts it so\n"
           "Qt's own options, such as -platform NAME, -display DISPLAY or -style NAME,\n"
           "work as in every Qt program.\n"
           "\n"
           "Settings: " +
           settings +
           ", section [PelmarGraph]\n"
           "(the folder is $XDG_CONFIG_HOME/pelmar when that is set, else\n"
           "~/.config/pelmar). To change them, open the window's system menu (a right\n"
           "click on the window; the Menu key or Shift+F10 in the window, or Alt+Space\n"
           "where the window manager leaves that key to the program; or a click on\n"
           "the tray icon) and choose Setup...\n";
}

std::string versionText() {
    // The macro is joined to its neighbours at compile time, so it must be a string literal.
    return "pelmar (Pelmar Graph) " PELMAR_VERSION "\n";
}

fs::path cacheFolder() {
    // Only an absolute XDG_CACHE_HOME counts, as for the settings.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // An unset, empty or relative value falls through to the home folder: "cache" gives
    // ~/.cache/pelmar, "/var/c" gives /var/c/pelmar. Without a home folder the path is empty,
    // which enterCacheFolder reports as a fault.
    if (cache != nullptr && fs::path(cache).is_absolute()) {
        return fs::path(cache) / "pelmar";
    }
    const fs::path home = homeDirectory();
    return home.empty() ? fs::path() : home / ".cache" / "pelmar";
}

// A number is the exit status of a program that is done; an empty result means start, with argc
// and argv rewritten. Call it before the Qt application object is made, which reads both the
// environment and argv.
std::optional<int> answerCommandLine(int& argc, char** argv) {
    const StartRequest request = readCommandLine(argc, argv);
    switch (request.kind) {
    case StartRequest::Kind::Help:
        std::fputs(helpText(profilePath()).c_str(), stdout);
        return EXIT_SUCCESS;
    case StartRequest::Kind::Version:
        std::fputs(versionText().c_str(), stdout);
        return EXIT_SUCCESS;
    case StartRequest::Kind::Wrong:
        std::fprintf(stderr, "%s\n", request.wrong.c_str());
        return statusWrongUsage;
    case StartRequest::Kind::Start:
        break;
    }
    // The last argument of setenv lets the option replace an inherited value; without the option,
    // or with an empty value, the variable stays as it was.
    if (!request.platform.empty()) {
        ::setenv("QT_QPA_PLATFORM", request.platform.c_str(), 1);
    }
    if (!request.display.empty()) {
        ::setenv("DISPLAY", request.display.c_str(), 1);
    }
    if (request.cacheFolder) {
        if (const auto fault = enterCacheFolder()) {
            std::fprintf(stderr, "pelmar: %s\n", fault->c_str());
            return EXIT_FAILURE;
        }
    }
    removeLayerOptions(argc, argv);
    return std::nullopt;
}

} // namespace pelmar
