#pragma once
// Bounds of the web dashboard's server: what one venue-network client may make it hold.

#include <QtGlobal>

namespace web {

struct WebLimits
{
    int maxClients = 100;              // open connections (page loads, polls and sockets together)
    int maxPerAddress = 16;            // open connections from one remote address (a browser opens about six)
    int maxRequestLine = 2048;         // bytes of "GET /path HTTP/1.1"
    int maxHead = 8192;                // bytes of request line and headers together
    qint64 maxFrame = 4096;            // bytes of a WebSocket frame or message from a client
    qint64 maxUnsent = 1 << 20;        // bytes waiting for one socket before it is dropped
    int headTimeoutMs = 10000;         // a request head must be complete within this time
    // Access codes are checked (PBKDF2, 50-90 ms each) by a small pool beside the server thread, so the
    // pushes never wait for them. Checks waiting or running at once, and per remote address; beyond
    // either the request gets "503, try again in a second".
    int checkThreads = 0;              // 0: half the cores, at least one
    int maxPendingChecks = 8;
    int maxPendingChecksPerAddress = 1;
    // Wrong codes from one address: this many are free, then each further try waits twice as long as the
    // one before, from backoffStartMs up to backoffMaxMs.
    int freeTries = 5;
    qint64 backoffStartMs = 1000;
    qint64 backoffMaxMs = 60000;
};

} // namespace web
