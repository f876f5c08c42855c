// Termination requests of the system (SIGTERM, SIGINT, SIGHUP: a logout or shutdown
// sends the first and the last at once) close the main window as its "Выход" command
// does, but nobody may be there to answer: the closing handler reads
// TerminationRequested and asks nothing, and the program ends when the window has
// closed. A modal dialog open at that moment is closed first, as its close button
// would: every question of the program takes that as its No or Cancel.
#pragma once

class QWidget;

namespace kord4 {

// From now on SIGTERM, SIGINT and SIGHUP no longer end the program at once: each is
// held until a window is given to CloseOnTerminationSignals, which it then closes,
// so that one arriving while the window is built still ends the program through its
// close. A signal that was ignored when the program started (nohup, a background job)
// stays ignored. False when the signals could not be taken over.
bool TakeTerminationSignals();

// From now on, and for the signals that came since TakeTerminationSignals, those
// signals close this window (one window per process); takes them over first where
// that was not done yet. False when the signals could not be taken over.
bool CloseOnTerminationSignals(QWidget* window);

// True once a termination signal has asked this window to close.
bool TerminationRequested(const QWidget* window);

}  // namespace kord4
