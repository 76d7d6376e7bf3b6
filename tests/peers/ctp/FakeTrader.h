#pragma once
// A scriptable stand-in for the futures trader interface. While a FakeTrader lives it is the
// interface's factory: every object the adapter creates records its calls here, requests answer
// the scripted result, and the test fires any callback, which is delivered to the registered
// callback object from the fake's own thread (also while a request call is still running).

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ctp/stub/TraderApi.h"

namespace ctp::test {

struct TraderCall {
    std::string op{};  // "Create", "RegisterSpi", "SubscribePublicTopic", "RegisterFront", "Start",
                      // "TradingDay", "Release", "ReqUserLogin", "ReqQryOrder", ...
    std::string text{};  // the flow folder of "Create", the address of "RegisterFront"
    int32_t mode = 0;  // the topic mode of the subscriptions
    int32_t requestId = 0;
    std::vector<uint8_t> record{};  // byte copy of the request record (empty for none)
    int32_t systemInfoLength = 0;
    std::vector<uint8_t> systemInfo{};

    // The copied record as its type; an all-zero record when the sizes differ.
    template <class R>
    R as() const {
        R r{};
        if (record.size() == sizeof(R)) std::memcpy(&r, record.data(), sizeof(R));
        return r;
    }
};

class FakeTrader {
public:
    FakeTrader();
    ~FakeTrader();
    FakeTrader(const FakeTrader&) = delete;
    FakeTrader& operator=(const FakeTrader&) = delete;

    // Script.
    void failCreation(bool fail);                    // the factory answers none
    void setResult(const std::string& op, int32_t);  // result of a request ("ReqOrderInsert"); default 0
    // Results for the next calls of `op`, one each, before the setResult value applies again.
    void queueResults(const std::string& op, std::vector<int32_t> results);
    void setTradingDay(std::string day);
    // Runs inside the request call, after it is recorded and before it returns its result.
    void onRequest(const std::string& op, std::function<void(FakeTrader&, const TraderCall&)>);

    // Record.
    std::vector<TraderCall> calls() const;
    std::vector<std::string> callNames() const;
    bool hasLiveObject() const;

    // Callbacks to the live object's callback object, from the fake's thread, in the order
    // fired. With wait set, the call returns after the delivery (inline when called from the
    // fake's own thread). Nothing is delivered without a live object or a registered callback.
    void frontConnected(bool wait = true);
    void frontDisconnected(int32_t reason, bool wait = true);
    void error(std::optional<ErrorRecord> error, int32_t requestId, bool last, bool wait = true);
    template <class R>
    void answer(void (CThostFtdcTraderSpi::*callback)(const R*, const ErrorRecord*, int32_t, bool),
                std::optional<R> record, std::optional<ErrorRecord> error, int32_t requestId,
                bool last, bool wait = true) {
        deliver(
            [=](CThostFtdcTraderSpi& spi) {
                (spi.*callback)(record ? &*record : nullptr, error ? &*error : nullptr, requestId,
                                last);
            },
            wait);
    }
    template <class R>
    void report(void (CThostFtdcTraderSpi::*callback)(const R*), std::optional<R> record,
                bool wait = true) {
        deliver([=](CThostFtdcTraderSpi& spi) { (spi.*callback)(record ? &*record : nullptr); },
                wait);
    }
    void drain();  // returns when everything fired so far has been delivered

    // Used by the fake interface object.
    class Object;
    int32_t request(Object*, TraderCall call);
    void record(TraderCall call);
    void registerSpi(Object*, CThostFtdcTraderSpi*);
    void release(Object*);
    std::string tradingDay() const;

private:
    void deliver(std::function<void(CThostFtdcTraderSpi&)> task, bool wait);
    void run();

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<TraderCall> calls_;
    std::map<std::string, int32_t> results_;
    std::map<std::string, std::deque<int32_t>> queuedResults_;
    std::map<std::string, std::function<void(FakeTrader&, const TraderCall&)>> hooks_;
    bool failCreation_ = false;
    std::string tradingDay_ = "20260101";
    Object* live_ = nullptr;
    CThostFtdcTraderSpi* spi_ = nullptr;

    std::deque<std::function<void(CThostFtdcTraderSpi&)>> queue_;
    uint64_t queued_ = 0, delivered_ = 0;
    bool stop_ = false;
    std::recursive_mutex deliveryMutex_;  // held while a callback runs; Release waits on it
    std::thread thread_;
};

}  // namespace ctp::test
