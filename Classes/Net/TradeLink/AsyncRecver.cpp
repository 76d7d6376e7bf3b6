#include "Classes/Net/TradeLink/AsyncRecver.h"

#include "Classes/Net/TradeLink/ParseRecv.h"
#include "platform/foundation/RunLoop.h"

AsyncRecver::~AsyncRecver() {
    std::lock_guard<std::mutex> lock(winlock_);
    winobjs_.clear();
}

int32_t AsyncRecver::SetWinobjs(const std::shared_ptr<TradeReceiver>& receiver) {
    std::lock_guard<std::mutex> lock(winlock_);
    // Every pop-up registers its forms anew. The entry of a receiver that has gone would keep the
    // memory of the whole object (it was made together with its count), for the rest of the run.
    std::erase_if(winobjs_, [](const auto& entry) { return entry.second.expired(); });
    const int32_t index = objIndex_++;
    winobjs_[index] = receiver;
    return index;
}

std::shared_ptr<TradeReceiver> AsyncRecver::find(int32_t window) {
    std::lock_guard<std::mutex> lock(winlock_);
    auto it = winobjs_.find(window);
    return it == winobjs_.end() ? nullptr : it->second.lock();
}

bool AsyncRecver::OnReceive(int32_t window, int32_t kind, const std::shared_ptr<ParseRecv>& parser) {
    if (!ns::RunLoop::isMainThread()) {
        std::weak_ptr<TradeReceiver> target = find(window);
        ns::dispatchMain([target, kind, parser] {
            if (auto receiver = target.lock()) receiver->OnReceiveData(kind, parser);
        });
        return true;
    }
    if (auto receiver = find(window)) receiver->OnReceiveData(kind, parser);
    return true;
}
