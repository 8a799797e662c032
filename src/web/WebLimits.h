#pragma once
// Bounds of the web dashboard's server: what one venue-network client may make it hold.

#include <QtGlobal>

namespace web {

struct WebLimits
{
    int maxClients = 100;              // open connections (page loads, polls and sockets together)
    int maxRequestLine = 2048;         // bytes of "GET /path HTTP/1.1"
    int maxHead = 8192;                // bytes of request line and headers together
    qint64 maxFrame = 4096;            // bytes of a WebSocket frame or message from a client
    qint64 maxUnsent = 1 << 20;        // bytes waiting for one socket before it is dropped
    int headTimeoutMs = 10000;         // a request head must be complete within this time
};

} // namespace web
