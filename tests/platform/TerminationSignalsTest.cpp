// Termination signals reach the event loop as a Qt signal; the handlers go when the object goes.

#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <functional>
#include <gtest/gtest.h>

#include <csignal>

namespace {

volatile sig_atomic_t g_fremderHandler = 0;
extern "C" void fremderHandler(int signalNumber)
{
    g_fremderHandler = signalNumber;
}

// Runs the event loop until `received` holds `count` numbers or a second has passed.
QList<int> incoming(TerminationSignals& termination, const std::function<void()>& trigger, int count)
{
    QList<int> received;
    QObject::connect(&termination, &TerminationSignals::received, [&](int n) { received << n; });
    trigger();
    const QDeadlineTimer deadline(1000);
    while (received.size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return received;
}

TEST(TerminationSignals, EachSignalArrivesInTheEventLoopWithItsNumber)
{
    TerminationSignals termination;
    ASSERT_TRUE(termination.isActive());
    // raise() runs the handler right here; the number must only come out of the event loop.
    bool direkt = false;
    QObject::connect(&termination, &TerminationSignals::received, [&] { direkt = true; });
    ::raise(SIGTERM);
    EXPECT_FALSE(direkt);
    QObject::disconnect(&termination, nullptr, nullptr, nullptr);
    const QList<int> received = incoming(
        termination,
        [] {
            ::raise(SIGINT);
            ::raise(SIGHUP);
        },
        3);
    EXPECT_EQ(received, (QList<int>{SIGTERM, SIGINT, SIGHUP}));
}

TEST(TerminationSignals, PreviousHandlersComeBackWhenTheObjectGoes)
{
    struct sigaction vorher {};
    struct sigaction fremd {};
    fremd.sa_handler = fremderHandler;
    sigemptyset(&fremd.sa_mask);
    ASSERT_EQ(::sigaction(SIGHUP, &fremd, &vorher), 0);
    {
        TerminationSignals termination;
        const QList<int> received = incoming(termination, [] { ::raise(SIGHUP); }, 1);
        EXPECT_EQ(received, QList<int>{SIGHUP});
        EXPECT_EQ(g_fremderHandler, 0);
    }
    ::raise(SIGHUP);
    EXPECT_EQ(g_fremderHandler, SIGHUP);
    ::sigaction(SIGHUP, &vorher, nullptr);

    // A new object can be made after the old one went.
    TerminationSignals wieder;
    EXPECT_TRUE(wieder.isActive());
}

} // namespace
