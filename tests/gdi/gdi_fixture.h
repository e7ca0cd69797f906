// Shared set-up of the GDI tests: a made-up window with a client area, and a
// check that every test gives back every object it made.
#pragma once

#include "gdi_objects.h"
#include "surface.h"
#include "windows.h"

#include <gtest/gtest.h>

namespace pelmar::test {

inline HWND fakeWindow(std::uintptr_t id) {
    return reinterpret_cast<HWND>(id);
}

inline std::ostream& operator<<(std::ostream& out, const GdiCounts& c) {
    return out << "{dcs " << c.dcs << ", bitmaps " << c.bitmaps << ", brushes " << c.brushes
               << ", pens " << c.pens << "}";
}

class GdiTest : public ::testing::Test {
protected:
    void SetUp() override { before_ = liveGdiObjects(); }
    void TearDown() override {
        failNextGdiAllocations(0);
        destroySurface(window);
        EXPECT_EQ(liveGdiObjects(), before_) << "a test left GDI objects behind";
    }

    // Gives the test window a white client area of the given size.
    WindowSurface& makeWindow(int width, int height) {
        return createSurface(window, QSize(width, height));
    }

    // A memory DC with a new colour bitmap of the given size selected, filled
    // white; release with releaseCanvas.
    HDC makeCanvas(int width, int height) {
        makeWindow(1, 1);
        HDC hdcWindow = GetDC(window);
        HDC hdcMem = CreateCompatibleDC(hdcWindow);
        HBITMAP hbm = CreateCompatibleBitmap(hdcWindow, width, height);
        ReleaseDC(window, hdcWindow);
        canvasDefault_ = static_cast<HBITMAP>(SelectObject(hdcMem, hbm));
        PatBlt(hdcMem, 0, 0, width, height, WHITENESS);
        return hdcMem;
    }
    void releaseCanvas(HDC hdcMem) {
        HGDIOBJ hbm = SelectObject(hdcMem, canvasDefault_);
        DeleteDC(hdcMem);
        DeleteObject(hbm);
    }

    const HWND window = fakeWindow(0x5150);

private:
    GdiCounts before_;
    HBITMAP canvasDefault_ = nullptr;
};

} // namespace pelmar::test
