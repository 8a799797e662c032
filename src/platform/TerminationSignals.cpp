#include "platform/TerminationSignals.h"

#include <QSocketNotifier>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Shared with the handler: plain ints, set before the handlers go in and cleared after they are out.
volatile sig_atomic_t g_writeFd = -1;
int g_readFd = -1;
struct sigaction g_previous[std::size(kSignals)];

extern "C" void onTerminationSignal(int signalNumber)
{
    // Only async-signal-safe calls here: one byte into a non-blocking pipe, errno left as it was.
    const int savedErrno = errno;
    const int fd = g_writeFd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    Q_ASSERT(g_readFd < 0); // one instance per process
    if (g_readFd >= 0)
        return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("Pegrix 2023: no pipe for the termination signals: %s", strerror(errno));
        return;
    }
    g_readFd = fds[0];
    g_writeFd = fds[1];

    m_notifier = std::make_unique<QSocketNotifier>(qintptr(g_readFd), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPipe);

    struct sigaction action
    {
    };
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_active = true;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        if (::sigaction(kSignals[i], &action, &g_previous[i]) != 0)
            m_active = false;
}

TerminationSignals::~TerminationSignals()
{
    if (g_readFd < 0 || !m_notifier)
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    m_notifier.reset(); // before its descriptor closes
    const int writeFd = g_writeFd;
    g_writeFd = -1;
    ::close(writeFd);
    ::close(g_readFd);
    g_readFd = -1;
}

void TerminationSignals::readPipe()
{
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = ::read(g_readFd, bytes, sizeof bytes);
        if (n <= 0)
            break; // empty (EAGAIN) or closed
        for (ssize_t i = 0; i < n; ++i)
            emit received(int(bytes[i]));
    }
}
