// The end of the session as the program sees it: SIGTERM, SIGINT and SIGHUP
// (a desktop's logout, Ctrl+C, a closed terminal) reach the main windows as
// WM_QUERYENDSESSION and WM_ENDSESSION, and a main window that agreed is
// destroyed, so the program ends through its own WM_DESTROY.
#pragma once

namespace pelmar {

// Catches the three signals from now on, and notices a main window whose
// native window another client destroyed. The handler only writes a byte to
// a pipe that the event loop watches; a second signal while the first is
// still being handled ends the process at once, by that signal.
void watchEndSignals();

// Called by GetMessage between messages: destroys the main windows whose
// native windows are gone, and when a signal came, asks every main
// window (a top-level window of a registered class) whether the session may
// end, tells it the answer and destroys the ones that agreed. A task without
// any main window is asked to quit.
void endSessionIfAsked();

// Asks for the end of the session at the next GetMessage, as one of the
// signals does: the signal pipe's reader calls it for each signal.
void requestSessionEnd();

} // namespace pelmar
