/*
 * Stands in for the trader API in tests. A factory hook makes the API's creation call return an
 * Object, which records each call in the FakeTrader and answers requests with results the test has
 * set. Callbacks go the other way: the test queues them, and one delivery thread runs them in
 * order on the registered callback object. mutex_ guards the shared state and is not held during
 * hooks or callbacks, while deliveryMutex_ is held for the length of a callback so that a release
 * can wait for it.
 */
#include "tests/peers/ctp/FakeTrader.h"

namespace ctp::test {

namespace {
// Copies the raw bytes, so a recorded call stays readable after the caller's record is gone. A
// null record gives an empty vector.
template <class R>
std::vector<uint8_t> bytesOf(const R* record) {
    if (!record) return {};
    auto* p = reinterpret_cast<const uint8_t*>(record);
    return {p, p + sizeof(R)};
}
}  // namespace

class FakeTrader::Object final : public CThostFtdcTraderApi {
public:
    explicit Object(FakeTrader& fake) : fake_(fake) {}

    void Release() override {
        fake_.release(this);
        delete this;
    }
    void Start() override { fake_.record({.op = "Start"}); }
    const char* TradingDay() override {
        fake_.record({.op = "TradingDay"});
        // Kept in a member because the caller gets a bare pointer; it holds until the next
        // TradingDay call or Release.
        day_ = fake_.tradingDay();
        return day_.c_str();
    }
    void RegisterFront(const char* address) override {
        fake_.record({.op = "RegisterFront", .text = address ? address : ""});
    }
    void RegisterSpi(CThostFtdcTraderSpi* spi) override { fake_.registerSpi(this, spi); }
    void SubscribePrivateTopic(int32_t mode) override {
        fake_.record({.op = "SubscribePrivateTopic", .mode = mode});
    }
    void SubscribePublicTopic(int32_t mode) override {
        fake_.record({.op = "SubscribePublicTopic", .mode = mode});
    }
    int32_t ReqUserLogin(const ctp::UserLoginRecord* record, int32_t requestId,
                         int32_t systemInfoLength, const char* systemInfo) override {
        TraderCall call{.op = "ReqUserLogin", .requestId = requestId, .record = bytesOf(record),
                        .systemInfoLength = systemInfoLength};
        if (systemInfo && systemInfoLength > 0)
            call.systemInfo.assign(systemInfo, systemInfo + systemInfoLength);
        return fake_.request(this, std::move(call));
    }
    int32_t ReqUserLogout(const ctp::UserLogoutRecord* record, int32_t requestId) override {
        return fake_.request(
            this, {.op = "ReqUserLogout", .requestId = requestId, .record = bytesOf(record)});
    }
// Each entry in the operation list becomes one override that records the call under its own name
// with Req in front; the Answer argument is not used here.
#define CTP_FAKE_REQUEST(Op, Request, Answer)                                                \
    int32_t Req##Op(const ctp::Request* record, int32_t requestId) override {                \
        return fake_.request(                                                                \
            this, {.op = "Req" #Op, .requestId = requestId, .record = bytesOf(record)});     \
    }
    CTP_REQUEST_OPERATIONS(CTP_FAKE_REQUEST)
#undef CTP_FAKE_REQUEST

private:
    FakeTrader& fake_;
    std::string day_;
};

// The thread starts during construction and uses the mutex, queue and flags at once, so thread_
// must be declared after them in the class.
FakeTrader::FakeTrader() : thread_([this] { run(); }) {
    CThostFtdcTraderApi::SetFactory([this](const char* flowFolder) -> CThostFtdcTraderApi* {
        // Recorded before the lock because record() takes mutex_ itself, and so an attempt that is
        // made to fail is still listed.
        record({.op = "Create", .text = flowFolder});
        std::lock_guard lock(mutex_);
        if (failCreation_) return nullptr;
        auto* object = new Object(*this);
        live_ = object;
        spi_ = nullptr;
        return object;
    });
}

FakeTrader::~FakeTrader() {
    // The factory captures this, so it is cleared before anything is torn down. The thread then
    // finishes what is still queued before join returns.
    CThostFtdcTraderApi::SetFactory({});
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void FakeTrader::failCreation(bool fail) {
    std::lock_guard lock(mutex_);
    failCreation_ = fail;
}

void FakeTrader::setResult(const std::string& op, int32_t result) {
    std::lock_guard lock(mutex_);
    results_[op] = result;
}

// Queued results are used up one per call and come before the lasting one. With -1 and -2 queued
// and setResult at 5, calls return -1, -2, 5, 5.
void FakeTrader::queueResults(const std::string& op, std::vector<int32_t> results) {
    std::lock_guard lock(mutex_);
    auto& q = queuedResults_[op];
    q.insert(q.end(), results.begin(), results.end());
}

void FakeTrader::setTradingDay(std::string day) {
    std::lock_guard lock(mutex_);
    tradingDay_ = std::move(day);
}

void FakeTrader::onRequest(const std::string& op,
                           std::function<void(FakeTrader&, const TraderCall&)> hook) {
    std::lock_guard lock(mutex_);
    hooks_[op] = std::move(hook);
}

std::vector<TraderCall> FakeTrader::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> FakeTrader::callNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& c : calls_) names.push_back(c.op);
    return names;
}

bool FakeTrader::hasLiveObject() const {
    std::lock_guard lock(mutex_);
    return live_ != nullptr;
}

std::string FakeTrader::tradingDay() const {
    std::lock_guard lock(mutex_);
    return tradingDay_;
}

void FakeTrader::record(TraderCall call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

int32_t FakeTrader::request(Object*, TraderCall call) {
    std::function<void(FakeTrader&, const TraderCall&)> hook;
    int32_t result = 0;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        if (auto it = results_.find(call.op); it != results_.end()) result = it->second;
        if (auto it = queuedResults_.find(call.op); it != queuedResults_.end() && !it->second.empty()) {
            result = it->second.front();
            it->second.pop_front();
        }
        if (auto it = hooks_.find(call.op); it != hooks_.end()) hook = it->second;
    }
    // Runs on the requesting thread with mutex_ released, so a hook may call back into the fake.
    // The result is already chosen, so a setResult made here counts from the next request.
    if (hook) hook(*this, call);
    return result;
}

void FakeTrader::registerSpi(Object* object, CThostFtdcTraderSpi* spi) {
    std::lock_guard lock(mutex_);
    calls_.push_back({.op = "RegisterSpi"});
    // An object that has since been replaced is recorded but cannot take over the callbacks of the
    // live one.
    if (live_ == object) spi_ = spi;
}

void FakeTrader::release(Object* object) {
    {
        // This lock must end before deliveryMutex_ is taken below: the delivery thread takes
        // deliveryMutex_ first and then mutex_, and holding them in the opposite order could
        // deadlock.
        std::lock_guard lock(mutex_);
        calls_.push_back({.op = "Release"});
        if (live_ != object) return;
        live_ = nullptr;
        spi_ = nullptr;
    }
    // A callback already running finishes before the object goes.
    std::lock_guard wait(deliveryMutex_);
}

void FakeTrader::frontConnected(bool wait) {
    deliver([](CThostFtdcTraderSpi& spi) { spi.OnFrontConnected(); }, wait);
}

void FakeTrader::frontDisconnected(int32_t reason, bool wait) {
    deliver([reason](CThostFtdcTraderSpi& spi) { spi.OnFrontDisconnected(reason); }, wait);
}

void FakeTrader::error(std::optional<ErrorRecord> error, int32_t requestId, bool last, bool wait) {
    // Captured by value, since the task may run after this call has returned. An absent error is
    // passed on as a null pointer.
    deliver([=](CThostFtdcTraderSpi& spi) { spi.OnRspError(error ? &*error : nullptr, requestId, last); },
            wait);
}

void FakeTrader::deliver(std::function<void(CThostFtdcTraderSpi&)> task, bool wait) {
    // The delivery thread cannot wait for itself, so a waiting call from a callback or its hook
    // runs the task at once, ahead of the queue. deliveryMutex_ is already held there, so it must
    // be one that its owner can lock again.
    if (wait && std::this_thread::get_id() == thread_.get_id()) {
        std::lock_guard delivering(deliveryMutex_);
        CThostFtdcTraderSpi* spi;
        {
            std::lock_guard lock(mutex_);
            spi = spi_;
        }
        if (spi) task(*spi);
        return;
    }
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(task));
    // The ticket is the task's place in the queue. With three queued before it the ticket is 4,
    // and the wait ends when delivered_ reaches 4.
    const uint64_t ticket = ++queued_;
    cv_.notify_all();
    if (wait) cv_.wait(lock, [&] { return delivered_ >= ticket || stop_; });
}

void FakeTrader::drain() {
    std::unique_lock lock(mutex_);
    // Waits only for what is queued at this moment. Call it from outside a callback, because a
    // running task is not counted until it returns.
    const uint64_t ticket = queued_;
    cv_.wait(lock, [&] { return delivered_ >= ticket || stop_; });
}

void FakeTrader::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping with nothing left
        auto task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        {
            // Held across both reading spi_ and the call: release() either clears spi_ first, or
            // waits until the callback is over.
            std::lock_guard delivering(deliveryMutex_);
            CThostFtdcTraderSpi* spi;
            {
                std::lock_guard again(mutex_);
                spi = spi_;
            }
            if (spi) task(*spi);
        }
        lock.lock();
        // Counted even when no callback object was registered and the task was dropped; otherwise
        // waiters would hang.
        ++delivered_;
        cv_.notify_all();
    }
}

}  // namespace ctp::test
