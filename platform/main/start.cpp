#include "main_start.h"

#include "command_line.h"
#include "file_replace.h"
#include "module.h"
#include "session_end.h"
#include "user_module.h"
#include "user_windows.h"
#include "waiting.h"
#include "x11_loss.h"

#include <QApplication>
#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace pelmar {

namespace {

bool environmentHas(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// Qt reports a display it cannot open as a fatal message and aborts. While
// the application is being set up, that becomes one line and a plain exit:
// the first warning, which names the cause, or else the fatal message.
// Warnings of a set-up that succeeds are shown afterwards, as Qt would.
QtMessageHandler previousHandler = nullptr;
QStringList startUpWarnings;

void startUpMessages(QtMsgType type, const QMessageLogContext& /*context*/,
                     const QString& message) {
    const QString firstLine = message.section(QLatin1Char('\n'), 0, 0);
    if (type != QtFatalMsg) {
        startUpWarnings.append(message);
        return;
    }
    const QString cause = startUpWarnings.isEmpty()
                              ? firstLine
                              : startUpWarnings.front().section(QLatin1Char('\n'), 0, 0);
    std::fprintf(stderr, "pelmar: %s\n", startUpFailure(cause.toStdString()).c_str());
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

std::string applicationName(const MODULEDEFINITION& definition) {
    return QString::fromLatin1(definition.lpszName).toLower().toStdString();
}

} // namespace

std::optional<std::string> platformPluginPackage(std::string_view plugin) {
    // Debian 12 splits Qt's platform plugins over these packages.
    static constexpr std::pair<std::string_view, std::string_view> packages[] = {
        {"wayland", "qt6-wayland"},      {"wayland-egl", "qt6-wayland"}, {"xcb", "libqt6gui6"},
        {"offscreen", "libqt6gui6"},     {"minimal", "libqt6gui6"},      {"linuxfb", "libqt6gui6"},
        {"vkkhrdisplay", "libqt6gui6"},  {"vnc", "qt6-qpa-plugins"},     {"eglfs", "libqt6opengl6"},
        {"minimalegl", "libqt6opengl6"},
    };
    for (const auto& [name, package] : packages) {
        if (name == plugin) {
            return std::string(package);
        }
    }
    return std::nullopt;
}

std::string startUpFailure(const std::string& cause) {
    // Qt names a plugin it cannot find as: Could not find the Qt platform
    // plugin "wayland" in "".
    static const QRegularExpression missingPlugin(
        QStringLiteral("Could not find the Qt platform plugin \"([^\"]+)\""));
    const QRegularExpressionMatch match = missingPlugin.match(QString::fromStdString(cause));
    if (!match.hasMatch()) {
        return "cannot open the display: " + cause;
    }
    const std::string plugin = match.captured(1).toStdString();
    std::string line = "the Qt platform plugin \"" + plugin + "\" is not installed";
    if (const auto package = platformPluginPackage(plugin)) {
        line += "; the Debian package " + *package + " provides it";
    }
    return line;
}

std::string missingDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const QByteArray chosen = platform != nullptr ? QByteArray(platform).trimmed() : QByteArray();
    if (chosen.startsWith("xcb")) {
        return environmentHas("DISPLAY") ? std::string()
                                         : "QT_QPA_PLATFORM is xcb but DISPLAY is not set";
    }
    if (chosen.startsWith("wayland")) {
        return environmentHas("WAYLAND_DISPLAY")
                   ? std::string()
                   : "QT_QPA_PLATFORM is wayland but WAYLAND_DISPLAY is not set";
    }
    if (!chosen.isEmpty() || environmentHas("DISPLAY") || environmentHas("WAYLAND_DISPLAY")) {
        return {};
    }
    return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
}

std::string commandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            line += ' ';
        }
        line += argv[i];
    }
    return line;
}

int startProgram(int argc, char** argv) {
    if (const auto answered = answerCommandLine(argc, argv)) {
        return *answered;
    }
    if (const std::string missing = missingDisplay(); !missing.empty()) {
        std::fprintf(stderr, "pelmar: %s\n", missing.c_str());
        return EXIT_FAILURE;
    }
    if (const auto fault = loadModule(ModuleDefinition)) {
        std::fprintf(stderr, "pelmar: the module definition cannot be run: %s\n", fault->c_str());
        return EXIT_FAILURE;
    }

    previousHandler = qInstallMessageHandler(startUpMessages);
    QApplication application(argc, argv);
    qInstallMessageHandler(previousHandler);
    for (const QString& warning : std::as_const(startUpWarnings)) {
        std::fprintf(stderr, "%s\n", warning.toLocal8Bit().constData());
    }
    startUpWarnings.clear();
    // The X server going away ends the process with one line of its own.
    const X11LossReport lossReport;

    const QString name = QString::fromStdString(applicationName(ModuleDefinition));
    QApplication::setApplicationName(name);
    QGuiApplication::setDesktopFileName(name);
    // The program decides when it ends, by its quit message.
    QApplication::setQuitOnLastWindowClosed(false);
    // A profile write waiting for another instance's lock keeps the sample
    // timer running.
    setLockWaiter(keepTimersRunning);
    // SIGTERM, SIGINT and SIGHUP end the session as a logout does.
    watchEndSignals();

    std::string line = commandLine(argc, argv);
    const INT exitCode = WinMain(instanceHandle(), nullptr, line.data(), SW_SHOWNORMAL);
    // Whatever windows the program left are destroyed with Qt still there.
    endTask();
    unloadModule();
    return exitCode;
}

} // namespace pelmar
