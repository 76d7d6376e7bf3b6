#pragma once
// The bank list loader of the trade hosts: the banks linked to the trade account come from the
// trade server once per login (request kind 3). The host asks IsNeedQueryYhInfo before a bank
// function, calls startQuery when it says YES, and hears OnQueryYhInfoOver on the next turn of the
// main loop with YES or NO.

#include <cstdint>
#include <memory>

#include "Classes/Net/AsyncRecver.h"

class EGetData;

class NSYhInfoObjectDelegate {
public:
    virtual ~NSYhInfoObjectDelegate() = default;
    virtual void OnQueryYhInfoOver(bool ok) = 0;
};

class NSYhInfoObject : public TradeReceiver, public std::enable_shared_from_this<NSYhInfoObject> {
public:
    // initWithTheData: — registers with the hub's receiver registry.
    static std::shared_ptr<NSYhInfoObject> make(std::weak_ptr<EGetData> hub);

    // YES exactly when the session's bank list is not marked loaded.
    bool IsNeedQueryYhInfo() const;
    bool startQuery();
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) override;

    std::weak_ptr<EGetData> eGetData;
    std::weak_ptr<NSYhInfoObjectDelegate> yhinfoDelegate;
    int32_t windindex = 0;

private:
    void finish(bool ok);
};
