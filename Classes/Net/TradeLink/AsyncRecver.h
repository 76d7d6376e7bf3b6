#pragma once
// The receiver registry of the trade link: every object that wants trade answers registers once
// and keeps the window index it gets; the request carries that index in its transfer key, and the
// answer (or a local failure) is handed back to the object on the main thread.
//
// Receivers are held weakly: an object that has gone is skipped, its index is never reused, and its
// entry is dropped at the next registration.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class ParseRecv;

// The receiving protocol. Objects that ignore answers need not override it.
class TradeReceiver {
public:
    virtual ~TradeReceiver() = default;
    virtual bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) {
        (void)kind;
        (void)parser;
        return true;
    }
};

class AsyncRecver {
public:
    AsyncRecver() = default;
    ~AsyncRecver();
    AsyncRecver(const AsyncRecver&) = delete;
    AsyncRecver& operator=(const AsyncRecver&) = delete;

    // SetWinobjs: — the next window index (1, 2, ...); the same object registered twice gets two.
    int32_t SetWinobjs(const std::shared_ptr<TradeReceiver>& receiver);
    // OnReceive:reqid:parser: — hands the answer to the receiver of the window, outside the lock
    // (so a receiver may register or send from inside OnReceiveData). Off the main thread the
    // hand-over is posted to the main loop. Unknown windows, window 0 and receivers that have
    // gone drop the answer. Always true.
    bool OnReceive(int32_t window, int32_t kind, const std::shared_ptr<ParseRecv>& parser);
    // The windows the registry holds an entry for.
    size_t entries() {
        std::lock_guard<std::mutex> lock(winlock_);
        return winobjs_.size();
    }

private:
    std::shared_ptr<TradeReceiver> find(int32_t window);

    std::mutex winlock_;
    std::map<int32_t, std::weak_ptr<TradeReceiver>> winobjs_;
    int32_t objIndex_ = 1;
};
