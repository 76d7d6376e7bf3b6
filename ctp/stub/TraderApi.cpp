/*
 * Keeps one process-wide factory behind a mutex. Create copies it under the lock and calls the
 * copy after unlocking, so a factory that itself calls SetFactory or Create cannot deadlock.
 */
#include "ctp/stub/TraderApi.h"

#include <mutex>

namespace {
std::mutex factoryMutex;
CThostFtdcTraderApi::Factory& factory() {
    static CThostFtdcTraderApi::Factory f;
    return f;
}
}  // namespace

CThostFtdcTraderApi* CThostFtdcTraderApi::Create(const char* flowFolder) {
    Factory f;
    {
        std::lock_guard lock(factoryMutex);
        f = factory();
    }
    return f ? f(flowFolder ? flowFolder : "") : nullptr;
}

void CThostFtdcTraderApi::SetFactory(Factory f) {
    std::lock_guard lock(factoryMutex);
    factory() = std::move(f);
}

const char* CThostFtdcTraderApi::Version() { return "qor trader interface stand-in 1.0"; }
