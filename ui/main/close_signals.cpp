#include "close_signals.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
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
    int endedByTermination = 0;  // EndedByTermination objects alive
};

TerminationWatch* WatchOf(const QWidget* window)
{
    return window != nullptr ? static_cast<TerminationWatch*>(
                                   window->findChild<QObject*>(WatchName, Qt::FindDirectChildrenOnly))
                             : nullptr;
}

// A modal dialog open over the window is closed first, as its own close button
// would (a question that has no such answer stays until the operator answers,
// unless its asker said a termination may end it): freeing the window under a
// dialog's own event loop would pull the pages from under it.
void CloseWhenFree(const QPointer<QWidget>& window)
{
    if (!window)
        return;
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != window) {
        modal->close();
        const TerminationWatch* watch = WatchOf(window);
        if (auto* dialog = qobject_cast<QDialog*>(modal);
            dialog != nullptr && dialog->isVisible() && watch != nullptr && watch->endedByTermination > 0)
            dialog->reject();
        QTimer::singleShot(50, window, [window] { CloseWhenFree(window); });
        return;
    }
    window->close();
}

}  // namespace

bool CloseOnTerminationSignals(QWidget* window)
{
    if (wakeFds[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeFds) != 0)
            return false;
        ::fcntl(wakeFds[0], F_SETFL, O_NONBLOCK);
        ::fcntl(wakeFds[1], F_SETFL, O_NONBLOCK);
    }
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
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

bool TerminationRequested(const QWidget* window)
{
    const TerminationWatch* watch = WatchOf(window);
    return watch != nullptr && watch->requested;
}

EndedByTermination::EndedByTermination(QWidget* window) : window_(window)
{
    if (TerminationWatch* watch = WatchOf(window_))
        ++watch->endedByTermination;
}

EndedByTermination::~EndedByTermination()
{
    if (TerminationWatch* watch = WatchOf(window_))
        --watch->endedByTermination;
}

}  // namespace kord4
