// The entropy poll on hosts other than Windows: clocks, process and resource figures,
// and the kernel's generator.
#include "entropy.h"

#include <ctime>
#include <initializer_list>
#include <pthread.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <unistd.h>

namespace korvan::crypto {

bool SystemRandomBytes(uint8_t *out, size_t len) {
    while (len) {
        ssize_t got = getrandom(out, len, 0);
        if (got <= 0) return false;
        out += got;
        len -= size_t(got);
    }
    return true;
}

void SystemEntropyPoll(EntropyRecord &record, int level) {
    record = {};
    FeedValue(record, uint32_t(std::time(nullptr)));
    FeedValue(record, uint32_t(std::clock()));
    FeedValue(record, uint32_t(getpid()));
    FeedValue(record, pthread_self());
    timespec now{};
    for (clockid_t clock : {CLOCK_REALTIME, CLOCK_MONOTONIC, CLOCK_PROCESS_CPUTIME_ID, CLOCK_THREAD_CPUTIME_ID}) {
        clock_gettime(clock, &now);
        FeedValue(record, now);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    FeedValue(record, usage);
    if (level >= 2) {
        uint8_t os[64];
        if (SystemRandomBytes(os, sizeof os)) FeedEntropy(&record, os, sizeof os);
    }
}

}  // namespace korvan::crypto
