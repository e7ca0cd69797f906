// What the window's tray item says (Shell_NotifyIcon): its tip, its balloon
// and the message its window is told what became of the balloon.
#include "icon_presenter.h"

#include "door.h"

#include <shellapi.h>

#include <cstring>

namespace pelmar {

namespace {

constexpr UINT supportedFlags = NIF_MESSAGE | NIF_TIP | NIF_INFO;

// A text member read up to its null or the end of its array.
template <std::size_t size> QString textOf(const CHAR (&text)[size]) {
    const std::size_t length = strnlen(text, size);
    return QString::fromLocal8Bit(text, static_cast<qsizetype>(length));
}

bool supported(DWORD dwMessage, const NOTIFYICONDATA& data) {
    return data.cbSize == sizeof(NOTIFYICONDATA) && dwMessage == NIM_MODIFY && data.uID == 0 &&
           data.uFlags != 0 && (data.uFlags & ~supportedFlags) == 0;
}

} // namespace

} // namespace pelmar

using namespace pelmar;

BOOL WINAPI Shell_NotifyIcon(DWORD dwMessage, PNOTIFYICONDATA lpData) {
    return atTheDoor(BOOL{FALSE}, [&]() -> BOOL {
        if (lpData == nullptr || !supported(dwMessage, *lpData)) {
            return FALSE;
        }
        IconPresenter* icon = IconPresenter::of(lpData->hWnd);
        if (icon == nullptr) {
            return FALSE;
        }
        // The callback message first: it is the one a balloon given in the
        // same call reports to.
        if (lpData->uFlags & NIF_MESSAGE) {
            icon->setCallbackMessage(lpData->uCallbackMessage);
        }
        if (lpData->uFlags & NIF_TIP) {
            icon->setTip(textOf(lpData->szTip));
        }
        if (lpData->uFlags & NIF_INFO) {
            icon->showBalloon(textOf(lpData->szInfoTitle), textOf(lpData->szInfo),
                              lpData->dwInfoFlags);
        }
        return TRUE;
    });
}
