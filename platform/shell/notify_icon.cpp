// The tip the window's tray item shows (Shell_NotifyIcon).
#include "icon_presenter.h"

#include "door.h"

#include <shellapi.h>

#include <cstring>

namespace pelmar {

namespace {

QString tipText(const NOTIFYICONDATA& data) {
    const std::size_t length = strnlen(data.szTip, sizeof(data.szTip));
    return QString::fromLocal8Bit(data.szTip, static_cast<qsizetype>(length));
}

} // namespace

} // namespace pelmar

using namespace pelmar;

BOOL WINAPI Shell_NotifyIcon(DWORD dwMessage, PNOTIFYICONDATA lpData) {
    return atTheDoor(BOOL{FALSE}, [&]() -> BOOL {
        if (lpData == nullptr || lpData->cbSize != sizeof(NOTIFYICONDATA) ||
            dwMessage != NIM_MODIFY || lpData->uID != 0 || lpData->uFlags != NIF_TIP) {
            return FALSE;
        }
        IconPresenter* icon = IconPresenter::of(lpData->hWnd);
        if (icon == nullptr) {
            return FALSE;
        }
        icon->setTip(tipText(*lpData));
        return TRUE;
    });
}
