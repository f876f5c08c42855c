// Termination requests of the system (SIGTERM, SIGINT) close the main window as its
// "Выход" command does, but nobody may be there to answer: the closing handler reads
// TerminationRequested and asks nothing, and the program ends when the window has
// closed. A modal dialog open at that moment is closed first.
#pragma once

class QWidget;

namespace kord4 {

// From now on, SIGTERM and SIGINT close this window (one window per process).
// False when the signals could not be taken over.
bool CloseOnTerminationSignals(QWidget* window);

// True once SIGTERM or SIGINT has asked this window to close.
bool TerminationRequested(const QWidget* window);

// While one lives, a question over the window that its close button cannot answer
// is ended by a termination request as if closed (its asker gets No or Cancel and
// reads TerminationRequested): for a question whose asker knows how to end without
// the operator, such as the one about a settings file that cannot be written.
class EndedByTermination {
public:
    explicit EndedByTermination(QWidget* window);
    ~EndedByTermination();
    EndedByTermination(const EndedByTermination&) = delete;
    EndedByTermination& operator=(const EndedByTermination&) = delete;

private:
    QWidget* window_;
};

}  // namespace kord4
