// The entry function: register the class (first instance only), create the
// main window, and run the message loop until the quit message.
#include "shell.h"

INT PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, INT nCmdShow) {
    MSG msg;

    (void)lpszCmdLine; /* the monitor takes no arguments */
    (void)nCmdShow;    /* it always starts as an icon */

    if (!hPrevInstance)
        if (!RegisterMainClass(hInstance))
            return 0;

    if (!CreateMainWindow(hInstance))
        return 0;

    while (GetMessage(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return msg.wParam;
}
