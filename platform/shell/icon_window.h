// The ICCCM icon window of a top-level window: a small X window of ours,
// named in the window's WM_HINTS, that window managers drawing icons
// themselves (twm and its kin) map in place of the minimized window. The
// icon's pixels are copied into it whenever they change and whenever the
// window manager shows it.
#pragma once

#include <QImage>

#include <cstdint>
#include <memory>

namespace pelmar {

class X11EventWatch;

class IconWindow {
public:
    IconWindow();
    ~IconWindow();
    IconWindow(const IconWindow&) = delete;
    IconWindow& operator=(const IconWindow&) = delete;

    // Names the icon window in the WM_HINTS of the top-level window, keeping
    // the hints already there. Best before the window is first mapped.
    void attachTo(std::uint32_t topLevel);
    void show(const QImage& image);
    std::uint32_t window() const { return iconWindow_; }

private:
    void create(QSize size);
    void copyPixels();
    bool handleEvent(const void* event);

    std::uint32_t iconWindow_ = 0;
    std::uint32_t gc_ = 0;
    std::uint32_t attachedTo_ = 0;
    QSize size_;
    QImage image_;
    std::unique_ptr<X11EventWatch> events_;
};

} // namespace pelmar
