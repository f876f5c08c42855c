#include "close_signals.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kord4 {

namespace {

// A signal handler may do next to nothing: it writes one byte, and the event loop,
// watching the other end, closes the window.
int wakeFds[2] = {-1, -1};

void OnTerminationSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFds[0], &byte, 1);
    errno = saved;
}

// What the signals did to one window, kept beside it as a child found by its name.
const char* const WatchName = "kord4-termination-watch";

class TerminationWatch : public QObject {
public:
    explicit TerminationWatch(QObject* window) : QObject(window) { setObjectName(WatchName); }
    bool requested = false;
};

TerminationWatch* WatchOf(const QWidget* window)
{
    return window != nullptr ? static_cast<TerminationWatch*>(
                                   window->findChild<QObject*>(WatchName, Qt::FindDirectChildrenOnly))
                             : nullptr;
}

// A modal dialog open over the window is closed first, as its own close button would
// close it: freeing the window under a dialog's own event loop would pull the pages
// from under it. Every dialog of the program ends on that (a question as its No or
// Cancel, a self-calibration dialog once its job has stopped), so the window follows.
void CloseWhenFree(const QPointer<QWidget>& window)
{
    if (!window)
        return;
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != window) {
        modal->close();
        QTimer::singleShot(50, window, [window] { CloseWhenFree(window); });
        return;
    }
    window->close();
}

const int TerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

bool TakeTerminationSignals()
{
    if (wakeFds[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeFds) != 0)
            return false;
        ::fcntl(wakeFds[0], F_SETFL, O_NONBLOCK);
        ::fcntl(wakeFds[1], F_SETFL, O_NONBLOCK);
    }
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : TerminationSignals) {
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) != 0)
            return false;
        // Whoever started the program with the signal ignored meant it to outlive it.
        if (now.sa_handler == SIG_IGN || now.sa_handler == OnTerminationSignal)
            continue;
        if (::sigaction(signal, &action, nullptr) != 0)
            return false;
    }
    return true;
}

bool CloseOnTerminationSignals(QWidget* window)
{
    if (!TakeTerminationSignals())
        return false;
    // Bytes already waiting (a signal while the window was built) wake it at its
    // first turn of the event loop.
    auto* notifier = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, window);
    auto* watch = WatchOf(window);
    if (watch == nullptr)
        watch = new TerminationWatch(window);
    QPointer<QWidget> target(window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [target, watch] {
        char bytes[16];
        while (::read(wakeFds[1], bytes, sizeof bytes) > 0) {
        }
        watch->requested = true;
        CloseWhenFree(target);
    });
    return true;
}

bool TerminationRequested(const QWidget* window)
{
    const TerminationWatch* watch = WatchOf(window);
    return watch != nullptr && watch->requested;
}

}  // namespace kord4
