#pragma once
// What the quote connection, the trade connection and the trade answer parser ask of the request
// hub. The hub implements it; connections hold it weakly.

#include <memory>

class TradeSite;

class getdataDelegate {
public:
    virtual ~getdataDelegate() = default;
    // The quote site to connect to; null when there is none (or a fastest-site search is pending
    // and `force` is false).
    virtual std::shared_ptr<TradeSite> GetHqLoginSite(bool force) = 0;
    // The trade site to connect to; null as above, and for a saved index outside the list.
    virtual std::shared_ptr<TradeSite> GetJyLoginSite(bool force) = 0;
    virtual bool IsNetWorkOk() = 0;
    virtual bool IsJyLocking() = 0;
    // Called after every new quote connection: starts the Hong Kong real-time quote login chain
    // (it only queues further operations).
    virtual void getCheckVersion() = 0;
    // The bounds flag of every answer field read; true on every supported system.
    virtual bool IsSupportIOS() = 0;
};
