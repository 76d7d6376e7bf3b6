#pragma once
// The hub's shared reports of a failed quote exchange, by the answer's "RESULTSTAT": 0 timed out,
// −1 the network, −2 the connection; any other value reports nothing.

#include <cstdint>
#include <memory>

#include "Classes/Net/Hub/EGetData.h"

inline void reportQuoteFailure(const std::weak_ptr<EGetData>& hub, int32_t status) {
    auto h = hub.lock();
    if (!h) return;
    if (status == 0) h->dealHqTimeout();
    if (status == -1) h->dealNetError();
    if (status == -2) h->dealConnError();
}
