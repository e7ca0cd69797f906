// The program as the cycle benchmarks run it: in a temporary working folder
// that is also its configuration folder, on the machine's readings or the
// fake ones, with its main window made as the program makes it, minimized at
// the icon's 32 x 32 or restored at a given size. Its end ends the task and
// puts everything back.
#pragma once

#include "fake_readings.h"
#include "linux_readings.h"
#include "pelmar.h"
#include "readings.h"
#include "shell.h"
#include "user_module.h"
#include "user_windows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSize>
#include <QTemporaryDir>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace cycle {

enum class Readings { machine, fake };

// The notice a cycle posted, and anything the window system added.
inline void drain() {
    MSG msg;
    PostMessage(NULL, WM_NULL, 0, 0);
    do {
        GetMessage(&msg, NULL, 0, 0);
        DispatchMessage(&msg);
    } while (msg.message != WM_NULL || msg.hwnd != NULL);
}

class Program {
public:
    // winIni, when not empty, is the profile's text; restored, the size of
    // the restored client area, else the window stays minimized.
    Program(Readings readings, std::optional<QSize> restored, const std::string& winIni = "")
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder_.path().toStdString());
        qputenv("XDG_CONFIG_HOME", folder_.path().toLocal8Bit());
        if (!winIni.empty()) {
            std::filesystem::create_directory("pelmar");
            std::ofstream("pelmar/WIN.INI") << winIni;
        }
        if (readings == Readings::fake) {
            pelmar::fake::install();
        } else {
            pelmar::installReadings(pelmar::linuxsys::makeLinuxReadings());
        }
        hWnd_ = startMainWindow(restored);
        drain();
    }

    ~Program() {
        pelmar::endTask();
        DeleteObject(redBrush);
        DeleteObject(greenBrush);
        DeleteObject(yellowBrush);
        pelmar::installReadings(nullptr);
        std::filesystem::current_path(previous_);
    }

    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    HWND window() const { return hWnd_; }

    RECT clientRect() const {
        RECT rc;
        GetClientRect(hWnd_, &rc);
        return rc;
    }

private:
    static HWND startMainWindow(std::optional<QSize> restored) {
        RegisterMainClass(pelmar::instanceHandle());
        CreateMainWindow(pelmar::instanceHandle());
        HWND hWnd = NULL;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (HWND known = pelmar::windowOfWidget(widget)) {
                hWnd = known;
            }
        }
        if (restored) {
            ShowWindow(hWnd, SW_RESTORE);
            pelmar::widgetOfWindow(hWnd)->resize(*restored);
            QCoreApplication::processEvents();
        }
        return hWnd;
    }

    QTemporaryDir folder_;
    std::filesystem::path previous_;
    HWND hWnd_ = NULL;
};

} // namespace cycle
