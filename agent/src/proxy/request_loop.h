// The request loop of one browser connection: every request on it, one after the
// other, with one request record reset before each.
#pragma once

#include <cstdint>

#include "socket_reader.h"

// Handed from the listener to the connection thread, which owns it.
struct ConnectionRecord {
    SocketHandle browserSocket = kNoSocket;
    uint32_t number = 0;  // the connection counter when the connection was accepted
};

// Runs until the connection ends; closes the browser socket and releases the record.
// 1 after a normal end, -1 after a fault.
int ProxyRequest(ConnectionRecord *record);
