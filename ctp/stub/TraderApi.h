#pragma once
// The futures trader interface: an outside component the futures adapter drives. This header is
// the project's own declaration of it. The product links no implementation: the factory answers
// none until one is registered (a real interface linked later, or the test fake), and every
// futures call then fails as "not connected".
//
// Threads: set-up and requests come from the adapter's threads; every callback comes from a
// thread of the interface, at any time after Start(), possibly while a request call is still
// running.

#include <cstdint>
#include <functional>

#include "ctp/stub/TraderOperations.h"

class CThostFtdcTraderSpi;

class CThostFtdcTraderApi {
public:
    // Makes an interface object that keeps its flow files in flowFolder, or none.
    static CThostFtdcTraderApi* Create(const char* flowFolder);
    using Factory = std::function<CThostFtdcTraderApi*(const char* flowFolder)>;
    // Installs the factory Create() uses; an empty one restores the shipped "none".
    static void SetFactory(Factory);
    static const char* Version();

    // Ends the object; no callback follows once it returns.
    virtual void Release() = 0;
    // Starts connecting to the registered front; reports follow on the interface's threads.
    virtual void Start() = 0;
    virtual const char* TradingDay() = 0;
    virtual void RegisterFront(const char* address) = 0;  // "tcp://host:port"
    virtual void RegisterSpi(CThostFtdcTraderSpi* spi) = 0;
    virtual void SubscribePrivateTopic(int32_t mode) = 0;
    virtual void SubscribePublicTopic(int32_t mode) = 0;

    // Requests: 0 when accepted, anything else is the interface's refusal.
    // systemInfoLength is the byte count of systemInfo, or -1 when it did not fit its buffer.
    virtual int32_t ReqUserLogin(const ctp::UserLoginRecord* record, int32_t requestId,
                                 int32_t systemInfoLength, const char* systemInfo) = 0;
    virtual int32_t ReqUserLogout(const ctp::UserLogoutRecord* record, int32_t requestId) = 0;
#define CTP_DECLARE_REQUEST(Op, Request, Answer) \
    virtual int32_t Req##Op(const ctp::Request* record, int32_t requestId) = 0;
    CTP_REQUEST_OPERATIONS(CTP_DECLARE_REQUEST)
#undef CTP_DECLARE_REQUEST

protected:
    virtual ~CThostFtdcTraderApi() = default;
};

// Callbacks; every one has an empty default. Records and error records are only valid during
// the call. An answer callback gets the answer record or none, the error record or none, the
// request number and whether this is the last answer to that request.
class CThostFtdcTraderSpi {
public:
    virtual ~CThostFtdcTraderSpi() = default;

    virtual void OnFrontConnected() {}
    virtual void OnFrontDisconnected(int32_t /*reason*/) {}
    virtual void OnRspError(const ctp::ErrorRecord* /*error*/, int32_t /*requestId*/, bool /*last*/) {}
    virtual void OnRspUserLogin(const ctp::LoginAnswerRecord*, const ctp::ErrorRecord*, int32_t, bool) {}
    virtual void OnRspUserLogout(const ctp::UserLogoutRecord*, const ctp::ErrorRecord*, int32_t, bool) {}
#define CTP_DECLARE_ANSWER(Op, Request, Answer) \
    virtual void OnRsp##Op(const ctp::Answer*, const ctp::ErrorRecord*, int32_t, bool) {}
    CTP_REQUEST_OPERATIONS(CTP_DECLARE_ANSWER)
#undef CTP_DECLARE_ANSWER
    // The broker's notice query: the adapter never sends it, but the interface may answer it.
    virtual void OnRspQryNotice(const ctp::NoticeRecord*, const ctp::ErrorRecord*, int32_t, bool) {}
#define CTP_DECLARE_REPORT(Report, Record) virtual void On##Report(const ctp::Record*) {}
    CTP_REPORTS(CTP_DECLARE_REPORT)
#undef CTP_DECLARE_REPORT
};
