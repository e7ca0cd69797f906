// The Qt widget of a top-level window made by CreateWindow: it shows the
// window's client-area surface and turns the window system's input into the
// window's messages.
#pragma once

#include "windows.h"

#include <QWidget>

namespace pelmar {

class WindowWidget : public QWidget {
public:
    explicit WindowWidget(HWND hWnd);

    HWND handle() const { return handle_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchExposures();

    HWND handle_;
    bool watchingExposures_ = false;
};

} // namespace pelmar
