#pragma once
// The daily reference loaders of the trade hosts: fund lists (NSJjInfoObject), wealth-product lists
// (NSLcInfoObject), the bank list (NSYhInfoObject) and the multi-account bank list
// (NSMultiYhInfoObject). One mechanism, four configurations (TradeListLoader.cpp):
//
//   if (loader->IsNeedQuery()) { busy(); loader->startQuery(); }   // later: OnQuery...Over(ok)
//
// A chained loader sends its kinds one after another (paged, one answer carrying the whole list),
// converts each answer into the session state and moves on even after a refusal; a time-out ends
// the chain with the hub's error alert, keeping what earlier steps delivered in the day cache. The
// host hears the outcome on the next turn of the main loop. Main thread only.

#include <cstdint>
#include <memory>

#include "Classes/Net/TradeLink/AsyncRecver.h"

class EGetData;
class ClientInfo;

// What the hosts hear: one call per family, each with YES or NO.
class TradeListLoaderDelegate {
public:
    virtual ~TradeListLoaderDelegate() = default;
    virtual void OnQueryJjInfoOver(bool ok) { (void)ok; }
    virtual void OnQueryLcInfoOver(bool ok) { (void)ok; }
    virtual void OnQueryYhInfoOver(bool ok) { (void)ok; }
    virtual void OnQueryMultiYhInfoOver(bool ok) { (void)ok; }
};
using NSYhInfoObjectDelegate = TradeListLoaderDelegate;
using NSMultiYhInfoObjectDelegate = TradeListLoaderDelegate;

class TradeListLoader : public TradeReceiver, public std::enable_shared_from_this<TradeListLoader> {
public:
    struct Config;
    enum class Family { Jj, Lc, Yh, MultiYh };

    // initWithTheData: — registers with the hub's receiver registry.
    static std::shared_ptr<TradeListLoader> make(Family family, std::weak_ptr<EGetData> hub);

    // IsNeedQueryJjInfo and its siblings: YES when the list must come from the server. The fund
    // and product loaders say NO while their gate is clear, and fill the session from today's
    // cache when they can; the bank list is fetched once per login whatever the cache holds.
    bool IsNeedQuery();
    // Sends the first request. YES.
    bool startQuery();
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) override;

    std::weak_ptr<EGetData> eGetData;
    std::weak_ptr<TradeListLoaderDelegate> delegate;
    int32_t windindex = 0;
    Family family() const { return m_family; }

    explicit TradeListLoader(Family family) : m_family(family) {}

private:
    const Config& config() const;
    void send(int32_t step);
    void save(ClientInfo& ci) const;
    // doasyncsuc / doasyncfail
    void finish(bool ok);

    Family m_family;
    // Each step's converter result since startQuery (m_bjjdmcxflag, m_bjjgscxflag, ...).
    bool m_steps[4] = {};
};

// The family's names, for the hosts that keep one loader of each.
class NSJjInfoObject {
public:
    static std::shared_ptr<TradeListLoader> make(std::weak_ptr<EGetData> hub) {
        return TradeListLoader::make(TradeListLoader::Family::Jj, std::move(hub));
    }
};
class NSLcInfoObject {
public:
    static std::shared_ptr<TradeListLoader> make(std::weak_ptr<EGetData> hub) {
        return TradeListLoader::make(TradeListLoader::Family::Lc, std::move(hub));
    }
};
class NSYhInfoObject {
public:
    static std::shared_ptr<TradeListLoader> make(std::weak_ptr<EGetData> hub) {
        return TradeListLoader::make(TradeListLoader::Family::Yh, std::move(hub));
    }
};
class NSMultiYhInfoObject {
public:
    static std::shared_ptr<TradeListLoader> make(std::weak_ptr<EGetData> hub) {
        return TradeListLoader::make(TradeListLoader::Family::MultiYh, std::move(hub));
    }
};
