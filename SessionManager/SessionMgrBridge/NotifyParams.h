// The subscriber protocols of the bridge and the notify parameter objects that hold one subscriber
// each. Every protocol operation is optional: the default answers false ("does not answer this
// selector") and does nothing; a subscriber overrides what it answers and returns true. The bridge
// delivers through a notify object only while its weak `notify` is alive, and passes the object's
// strong `Param` last.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "SessionManager/SessionMgrBridge/SessionCallParam.h"
#include "platform/foundation/Value.h"

class UpdateNotifyProtocol {
public:
    virtual ~UpdateNotifyProtocol() = default;
    virtual bool OnStart(const ns::Value&, const ns::Value&) { return false; }
    virtual bool OnProcess(const ns::Value&, const ns::Value&) { return false; }
    virtual bool OnUpdateDone(const ns::Value&, const ns::Value&) { return false; }
};

class SelfStockNotifyProtocol {
public:
    virtual ~SelfStockNotifyProtocol() = default;
    virtual bool OnSelfStockDone(const ns::Value&, const ns::Value&) { return false; }
};

class PushNotifyProtocol {
public:
    virtual ~PushNotifyProtocol() = default;
    virtual bool OnPushNotify(const ns::Value&, const ns::Value&) { return false; }
};

class HQCacheNotifyProtocol {
public:
    virtual ~HQCacheNotifyProtocol() = default;
    virtual bool OnHQViewRefresh(const std::shared_ptr<HQCacheReqParam>&, const ns::Value&) { return false; }
    virtual bool OnHQUpdateTime(const ns::Value&, int, const ns::Value&) { return false; }
    virtual bool OnTickUpdate(const ns::Value&, int, const ns::Value&) { return false; }
    virtual bool OnZSTUpdate(const ns::Value&, int, const ns::Value&) { return false; }
    virtual bool OnCombHQUpdate(const ns::Value&, int, const ns::Value&) { return false; }
    virtual bool OnHQInfoUpdate(const ns::Value&, int, const ns::Value&) { return false; }
    virtual bool OnQueueUpdate(const ns::Value&, int, const ns::Value&) { return false; }
};

class SessionMsgNotifyProtocol {
public:
    virtual ~SessionMsgNotifyProtocol() = default;
    virtual bool OnSessionMsgLevel2ConnectOK(const ns::Value&, const ns::Value&) { return false; }
};

class IOCtrlNotifyProtocol {
public:
    virtual ~IOCtrlNotifyProtocol() = default;
    virtual bool OnIOCtrlNotify(int, const ns::Value&, const ns::Value&) { return false; }
    virtual bool OnShowToast(const ns::Value&, const ns::Value&) { return false; }
};

// One subscriber, held weakly, and its value, held strongly.
template <class Protocol>
class NotifyParam {
public:
    std::weak_ptr<Protocol> notify;
    ns::Value Param;

    NotifyParam() = default;
    NotifyParam(std::weak_ptr<Protocol> subscriber, ns::Value param)
        : notify(std::move(subscriber)), Param(std::move(param)) {}
    // The subscriber while it lives.
    std::shared_ptr<Protocol> subscriber() const { return notify.lock(); }
};

using UpdateNotifyParam = NotifyParam<UpdateNotifyProtocol>;
using SelfStockNotifyParam = NotifyParam<SelfStockNotifyProtocol>;
using PushNotifyParam = NotifyParam<PushNotifyProtocol>;
using SessionMsgNotifyParam = NotifyParam<SessionMsgNotifyProtocol>;

// The cloud SDK delegate: an outside component that may take over quote stream work. The two
// hand-overs answer nullopt when the delegate does not take them.
class QorSZCloudeSDKProtocol {
public:
    virtual ~QorSZCloudeSDKProtocol() = default;
    virtual std::optional<int64_t> DelegateHQStream(const std::string&, const ns::Value&, int,
                                                    const SessionCallParamRef&) {
        return std::nullopt;
    }
    virtual std::optional<int64_t> DelegateHQPBJson(const std::string&, const std::string&, int,
                                                    const SessionCallParamRef&) {
        return std::nullopt;
    }
    virtual bool DelegateCall(const ns::Value&) { return false; }
    // The HQ stream subscriptions it takes over; nullopt when it does not answer them.
    virtual std::optional<bool> DelegateHQStreamSubscribeStock(const std::string&, int64_t, uint64_t, int,
                                                               const SessionCallParamRef&) {
        return std::nullopt;
    }
    virtual std::optional<bool> DelegateHQStreamUnSubscribeStock(const std::string&, int64_t, uint64_t, int,
                                                                 const SessionCallParamRef&) {
        return std::nullopt;
    }
    virtual void DelegateHQStreamSetNotify(const std::optional<PushNotifyParam>&) {}
};


class HQCacheNotifyParam : public NotifyParam<HQCacheNotifyProtocol> {
public:
    HQCacheNotifyParam() = default;
    HQCacheNotifyParam(std::weak_ptr<HQCacheNotifyProtocol> subscriber, ns::Value param, uint64_t page)
        : NotifyParam(std::move(subscriber), std::move(param)), pageID(page) {}
    uint64_t pageID = 0;
};
