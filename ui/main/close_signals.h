// Termination requests of the system (SIGTERM, SIGINT) close the main window as its
// "Выход" command does: the closing handler runs with its questions, and the
// program ends only when the window has closed. A modal dialog open at that moment
// is closed first.
#pragma once

class QWidget;

namespace kord4 {

// From now on, SIGTERM and SIGINT close this window (one window per process).
// False when the signals could not be taken over.
bool CloseOnTerminationSignals(QWidget* window);

}  // namespace kord4
