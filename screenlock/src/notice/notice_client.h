// The card-removal notice over Windows Sockets, which the host process has started.
#pragma once

#include <cstdint>

#include "notice_exchange.h"

namespace dornell::notice {

struct NoticeTarget {
    const char *address = "127.0.0.1";
    std::uint16_t port = 3303;
    RetryPlan plan;
    // An event that, once set, cuts the pauses between attempts short (the monitor's stop).
    void *stopEvent = nullptr;
};

// The library mutex that lets one notice at a time through its connection phase; made when
// the library is loaded, which fails without it.
bool CreateLibraryMutex();
void CloseLibraryMutex();

// Tells the listener the card was pulled: 0 when it acknowledged, -1 otherwise. Blocks the
// calling thread for the whole exchange.
int NotifyProcessDel(const NoticeTarget &target = NoticeTarget{});

}  // namespace dornell::notice
