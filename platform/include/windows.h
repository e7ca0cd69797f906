// The platform contract: the 16-bit Windows types, constants and operations
// that the program calls, offered on Linux by the layer under platform/.
//
// Integer widths follow the 16-bit platform so that the program's arithmetic
// (truncation, signed and unsigned readings) behaves as written: INT, UINT,
// WPARAM, BOOL and WORD are 16 bits; LONG, DWORD, LPARAM and LRESULT are 32.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Calling-convention and pointer-size words keep their place in declarations
// but mean nothing on a flat 64-bit address space.
#define FAR
#define NEAR
#define PASCAL
#define WINAPI
#define CALLBACK
#define _export

#ifndef NULL
// <cstddef>, included above, already defines NULL, so this plain 0 is a fallback for when nothing
// else has.
#define NULL 0
#endif
#define TRUE 1
#define FALSE 0

// Operands of these 16-bit types are promoted to 32-bit int before arithmetic, so truncation
// happens only on storing back: 200 * 200 is 40000 as an expression and -25536 once kept in an
// INT.
typedef std::int16_t INT;
typedef std::uint16_t UINT;
typedef std::int16_t SHORT;
typedef std::uint8_t BYTE;
typedef std::uint16_t WORD;
// Fixed-width rather than unsigned long, which is 64 bits wide on 64-bit Linux and would not wrap
// at 32.
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
// Narrow and signed: a DWORD flag test stored straight into a BOOL loses its high half, so
// 0x00010000 turns into FALSE. Compare with 0 first.
typedef std::int16_t BOOL;
typedef char CHAR;
typedef UINT WPARAM;
// Too narrow for a 64-bit pointer or handle, so message parameters can carry numbers and packed
// words but no addresses.
typedef LONG LPARAM;
typedef LONG LRESULT;
typedef WORD ATOM;
typedef DWORD COLORREF;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef DWORD* LPDWORD;
typedef INT HFILE;

// Handles are opaque and distinct per kind, so that passing a brush where a
// window is expected does not compile. GDI objects share HGDIOBJ, to which
// every GDI handle converts.
#define PELMAR_HANDLE(name)                                                                        \
    struct name##_tag;                                                                             \
    typedef struct name##_tag* name
PELMAR_HANDLE(HWND);
PELMAR_HANDLE(HINSTANCE);
PELMAR_HANDLE(HMENU);
PELMAR_HANDLE(HDC);
PELMAR_HANDLE(HICON);
PELMAR_HANDLE(HCURSOR);
PELMAR_HANDLE(HBRUSH);
PELMAR_HANDLE(HPEN);
PELMAR_HANDLE(HBITMAP);
// Any object pointer converts to void* implicitly but not back, so the results of SelectObject and
// GetStockObject need a cast to HBRUSH, HPEN or HBITMAP.
typedef void* HGDIOBJ;
typedef void* HANDLE;
#undef PELMAR_HANDLE

typedef LRESULT(FAR PASCAL* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL(FAR PASCAL* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
// A generic callback address, as MakeProcInstance hands it out; the caller
// casts its procedure to it, and DialogBox casts it back to a DLGPROC.
typedef DLGPROC FARPROC;

#define LOWORD(l) ((WORD)((DWORD)(l)&0xFFFF))
// The cast to DWORD comes before the shift, so a negative LONG is read as its bit pattern:
// HIWORD(-2) is 0xFFFF and LOWORD(-2) is 0xFFFE. Cast the result to INT to get a signed coordinate
// back.
#define HIWORD(l) ((WORD)(((DWORD)(l) >> 16) & 0xFFFF))
#define LOBYTE(w) ((BYTE)((w)&0xFF))
// Each half passes through WORD so that a negative low part cannot spread its sign into the high
// one: MAKELONG(-1, 2) is 0x0002FFFF. The high half is widened to DWORD before the shift, which
// could otherwise overflow a signed int.
#define MAKELONG(lo, hi) ((LONG)(((WORD)(lo)) | (((DWORD)((WORD)(hi))) << 16)))
#define MAKEINTRESOURCE(i) ((LPCSTR)(std::uintptr_t)((WORD)(i)))
// True for a number packed by MAKEINTRESOURCE, which must never be read as a string: 32512 >> 16
// is 0. A null pointer passes this test too.
#define IS_INTRESOURCE(p) ((((std::uintptr_t)(p)) >> 16) == 0)
// Red sits in the lowest byte: RGB(255, 128, 0) is 0x000080FF. Each part is cut to a byte, so 256
// counts as 0 instead of spilling into the next colour.
#define RGB(r, g, b)                                                                               \
    ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) ((BYTE)(rgb))
#define GetGValue(rgb) ((BYTE)(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) ((BYTE)((rgb) >> 16))
// RGB leaves the top byte 0, so no colour it builds can equal this value.
#define CLR_INVALID 0xFFFFFFFF

typedef struct tagPOINT {
    INT x;
    INT y;
} POINT;

// By Windows convention right and bottom lie just outside the rectangle, so the width is right -
// left with no 1 added.
typedef struct tagRECT {
    INT left;
    INT top;
    INT right;
    INT bottom;
} RECT, *LPRECT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

typedef struct tagWNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    INT cbClsExtra;
    INT cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASS;

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
} PAINTSTRUCT;

// ---------------------------------------------------------------------------
// Window messages
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
#define WM_QUERYOPEN 0x0013
// Ends the message loop: GetMessage returns FALSE when it takes this message from the queue.
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_ENDSESSION 0x0016
#define WM_SHOWWINDOW 0x0018
#define WM_NEXTDLGCTL 0x0028
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_INITMENU 0x0116
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
// Start of the private message numbers. Dialogs already use the first two (DM_GETDEFID,
// DM_SETDEFID), so a dialog's own messages must start above them.
#define WM_USER 0x0400

// System commands (WM_SYSCOMMAND wParam)
#define SC_SIZE 0xF000
// Windows uses the low four bits of a system command's wParam itself, so mask before comparing:
// 0xF012 & 0xFFF0 is SC_MOVE.
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120

// Window styles
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_MAXIMIZE 0x01000000L
// Two bits, WS_BORDER | WS_DLGFRAME, so a caption is present only if (style & WS_CAPTION) ==
// WS_CAPTION; a nonzero result alone may mean just a border.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP: the reading depends on
// whether the window is a control or has a frame.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW                                                                        \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)

// As a 16-bit INT this is -32768, hence the cast: the bare constant 0x8000 is 32768 and would not
// compare equal to an INT holding it.
#define CW_USEDEFAULT ((INT)0x8000)

// ShowWindow commands
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9

// Menu flags
#define MF_STRING 0x0000
// A zero flag cannot be tested with &; an item is enabled when neither MF_GRAYED nor MF_DISABLED
// is set.
#define MF_ENABLED 0x0000
#define MF_BYCOMMAND 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
#define MF_UNCHECKED 0x0000
#define MF_CHECKED 0x0008
#define MF_BYPOSITION 0x0400
#define MF_SEPARATOR 0x0800

// Stock cursors and icons
#define IDC_ARROW MAKEINTRESOURCE(32512)
// The same number as IDC_ARROW; only the call, LoadIcon or LoadCursor, tells the two apart.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)

// Stock objects
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8

// Pen styles
#define PS_SOLID 0
#define PS_NULL 5

// Raster operations
#define SRCCOPY 0x00CC0020L
// Bits 16 to 23 are the result table of the operation, worked out on pattern 0xF0, source 0xCC and
// destination 0xAA. Here 0xCC | 0xAA gives 0xEE, and SRCAND has 0xCC & 0xAA, which is 0x88.
#define SRCPAINT 0x00EE0086L
#define SRCAND 0x008800C6L
#define SRCINVERT 0x00660046L
#define PATCOPY 0x00F00021L
#define PATINVERT 0x005A0049L
#define DSTINVERT 0x00550009L
#define BLACKNESS 0x00000042L
#define WHITENESS 0x00FF0062L

// Global memory flags
#define GMEM_NOT_BANKED 0x1000

// File access
#define HFILE_ERROR ((HFILE)-1)

// Dialog box command ids
#define IDOK 1
#define IDCANCEL 2

// Dialog, static, edit and button styles
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define SS_LEFT 0x00L
#define SS_CENTER 0x01L
#define SS_RIGHT 0x02L
// The static kinds are values, not separate bits: 3 is also SS_CENTER | SS_RIGHT, so mask out the
// kind and compare it whole. SS_NOPREFIX is a true flag.
#define SS_ICON 0x03L
#define SS_NOPREFIX 0x80L
#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_AUTOHSCROLL 0x0080L
#define BS_PUSHBUTTON 0x00L
#define BS_DEFPUSHBUTTON 0x01L

// Dialog manager messages
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)

// Virtual keys
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20

// ---------------------------------------------------------------------------
// The program's entry function, called by the layer's start-up code.
INT PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, INT nCmdShow);

// ---------------------------------------------------------------------------
// KERNEL: time, system state, files, profile, procedure instances
DWORD WINAPI GetTickCount(void);
DWORD WINAPI GetFreeSpace(UINT wFlags);
DWORD WINAPI GlobalCompact(DWORD dwMinFree);
UINT WINAPI GetNumTasks(void);

HFILE WINAPI _lcreat(LPCSTR lpPathName, INT iAttribute);
// The count is unsigned, so an error comes back as 65535. Cast it to HFILE before comparing with
// HFILE_ERROR, since both sides are promoted to int and 65535 is not -1.
UINT WINAPI _lwrite(HFILE hFile, LPCSTR lpBuffer, UINT uBytes);
HFILE WINAPI _lclose(HFILE hFile);

// The default is signed but the result is not: a default of -1 returns as 65535 unless cast to
// INT.
UINT WINAPI GetProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault);
BOOL WINAPI WriteProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString);

FARPROC WINAPI MakeProcInstance(FARPROC lpProc, HINSTANCE hInstance);
void WINAPI FreeProcInstance(FARPROC lpProc);

// ---------------------------------------------------------------------------
// USER: classes, windows, messages, timers, menus
ATOM WINAPI RegisterClass(const WNDCLASS* lpWndClass);
HWND WINAPI CreateWindow(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, INT x, INT y,
                         INT nWidth, INT nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                         LPVOID lpParam);
BOOL WINAPI DestroyWindow(HWND hWnd);
BOOL WINAPI ShowWindow(HWND hWnd, INT nCmdShow);
void WINAPI UpdateWindow(HWND hWnd);
BOOL WINAPI IsIconic(HWND hWnd);
BOOL WINAPI IsWindow(HWND hWnd);
BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable);
void WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
void WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
void WINAPI BringWindowToTop(HWND hWnd);
HCURSOR WINAPI LoadCursor(HINSTANCE hInstance, LPCSTR lpCursorName);
HICON WINAPI LoadIcon(HINSTANCE hInstance, LPCSTR lpIconName);

HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert);
BOOL WINAPI AppendMenu(HMENU hMenu, UINT wFlags, UINT wIDNewItem, LPCSTR lpNewItem);
// MF_CHECKED or MF_UNCHECKED, by command (MF_BYCOMMAND) or position
// (MF_BYPOSITION); the item's state before, or -1 when there is no such item.
BOOL WINAPI CheckMenuItem(HMENU hMenu, UINT wIDCheckItem, UINT wCheck);

BOOL WINAPI GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
BOOL WINAPI TranslateMessage(const MSG* lpMsg);
LONG WINAPI DispatchMessage(const MSG* lpMsg);
BOOL WINAPI PostMessage(HWND hWnd, UINT wMsg, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI SendMessage(HWND hWnd, UINT wMsg, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(INT nExitCode);
LRESULT WINAPI DefWindowProc(HWND hWnd, UINT wMsg, WPARAM wParam, LPARAM lParam);

// A 16-bit wElapse in milliseconds limits one period to 65535, about 65 seconds; longer waits must
// count ticks.
UINT WINAPI SetTimer(HWND hWnd, UINT nIDEvent, UINT wElapse, FARPROC lpTimerFunc);
BOOL WINAPI KillTimer(HWND hWnd, UINT nIDEvent);

// Belongs to WM_PAINT handling and pairs with EndPaint. It clears the window's update region,
// without which WM_PAINT would keep coming.
HDC WINAPI BeginPaint(HWND hWnd, PAINTSTRUCT* lpPaint);
void WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
HDC WINAPI GetDC(HWND hWnd);
INT WINAPI ReleaseDC(HWND hWnd, HDC hDC);

// ---------------------------------------------------------------------------
// USER: dialogs
INT WINAPI DialogBox(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                     FARPROC lpDialogFunc);
// nResult becomes DialogBox's return value; -1 is best avoided, as DialogBox reports its own
// failure that way.
void WINAPI EndDialog(HWND hDlg, INT nResult);
HWND WINAPI GetDlgItem(HWND hDlg, INT nIDDlgItem);
void WINAPI SetDlgItemInt(HWND hDlg, INT nIDDlgItem, UINT wValue, BOOL bSigned);
// Returns 0 for unreadable text as well as for a typed 0, so lpTranslated is what separates them.
// With bSigned, -5 arrives as 65531 and needs a cast to INT.
UINT WINAPI GetDlgItemInt(HWND hDlg, INT nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
void WINAPI SetDlgItemText(HWND hDlg, INT nIDDlgItem, LPCSTR lpString);
INT WINAPI GetDlgItemText(HWND hDlg, INT nIDDlgItem, LPSTR lpString, INT nMaxCount);
HWND WINAPI SetFocus(HWND hWnd);
HWND WINAPI GetFocus(void);

// ---------------------------------------------------------------------------
// GDI: device contexts, objects, drawing
HDC WINAPI CreateCompatibleDC(HDC hDC);
HBITMAP WINAPI CreateCompatibleBitmap(HDC hDC, INT nWidth, INT nHeight);
// Returns the object it replaces. Keep that and select it back before deleting the new one, which
// must not be deleted while still selected.
HGDIOBJ WINAPI SelectObject(HDC hDC, HGDIOBJ hObject);
BOOL WINAPI DeleteDC(HDC hDC);
BOOL WINAPI DeleteObject(HGDIOBJ hObject);
HBRUSH WINAPI CreateSolidBrush(COLORREF crColor);
HPEN WINAPI CreatePen(INT nPenStyle, INT nWidth, COLORREF crColor);
HGDIOBJ WINAPI GetStockObject(INT nIndex);
// Takes no source, so only operations without one fit: PATCOPY, PATINVERT, DSTINVERT, BLACKNESS
// and WHITENESS.
BOOL WINAPI PatBlt(HDC hDC, INT x, INT y, INT nWidth, INT nHeight, DWORD dwRop);
BOOL WINAPI Ellipse(HDC hDC, INT left, INT top, INT right, INT bottom);
// In Windows the arc runs counterclockwise from start to end, and the two points give only
// directions from the centre. If both round to the same point, the whole ellipse is drawn, so a
// nearly empty sector needs its own check.
BOOL WINAPI Pie(HDC hDC, INT left, INT top, INT right, INT bottom, INT xStart, INT yStart, INT xEnd,
                INT yEnd);
BOOL WINAPI BitBlt(HDC hDestDC, INT x, INT y, INT nWidth, INT nHeight, HDC hSrcDC, INT xSrc,
                   INT ySrc, DWORD dwRop);
COLORREF WINAPI GetPixel(HDC hDC, INT x, INT y);
