// CTAClientCTP: the engine client of type "CT_CTP", the futures gateway adapter.
//
// A caller sends a TQL job named "JSON://CTP." and an operation name; its JSON body (an array
// holding the request object) fills the interface's request record, which goes out under a new
// request number while the job waits in the pending table. The answer callbacks complete it with
// the answer text; order reports complete a pending order request with their push text. Reports
// become push jobs ("CTAJob_PushingX7ByChain", "PushType" 41205, "PushCmdDesc" "JSON://CTP.<report>").
//
// Options: "FlowPath" (set, text), "SubscribeTopic" (set, public and private topic modes, 2 and 2
// by default), "Version" (get, const char**; needs no interface object), "TradingDay" (get,
// const char**; untouched without an interface object).
//
// As shipped the interface's factory yields no object, so every open job fails with 10005
// "连接建立失败" and every call with 10005 "连接未建立".
#pragma once

#include "ctp/CTAClientCTPBase.h"

class CTAJob;

class CTAClientCTP : public CTAClientCTPBase {
    RT_DECLARE_CLASS(CTAClientCTP)
public:
    CTAClientCTP();
    ~CTAClientCTP() override;

    // Binds "CT_CTP" to this class for engines made afterwards and routes the engine's
    // "JSON://CTP." calls here. Call once before the engine is created.
    static void Register();
    static void Unregister();

    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;

    // Sends the operation's request for the job, or fails the job: 10005 "连接未建立" when not
    // connected, 10012 "<n>,CTP执行失败" when the operation is unknown or its body unusable (9999),
    // or the interface refuses the request (its result).
    void Call(CTAOriginJob* job, const char* operation);

    void NextOrderRef(char* buffer, int size) override;

    // --- answer and report callbacks
#define CTP_CLIENT_ANSWER(Op, Req, Ans) \
    void OnRsp##Op(const ctp::Ans* record, const ctp::ErrorRecord* error, int32_t number, bool last) override;
    CTP_REQUEST_OPERATIONS(CTP_CLIENT_ANSWER)
#undef CTP_CLIENT_ANSWER
#define CTP_CLIENT_REPORT(Report, Record) void On##Report(const ctp::Record* record) override;
    CTP_REPORTS(CTP_CLIENT_REPORT)
#undef CTP_CLIENT_REPORT

protected:
    bool CreatrIvodurApi(const char* front, const char* flowFolder) override;
    void ReleasrIvodurApi() override;

public:
    // Sends one request record through the interface (the request object serves the log-in's
    // client system information).
    using Sender = int (*)(CThostFtdcTraderApi* api, const void* record, int32_t number, JsonVariant* request);

private:
    // The request steps shared by every operation: read the record, register the job under a
    // new number (with the order reference of the four order operations), send; a refusal
    // withdraws the job and is returned.
    int Request(CTAOriginJob* job, JsonVariant* root, const ctp::RecordInfo& info, Sender send, bool order);
    int Dispatch(CTAOriginJob* job, JsonVariant* root, const char* operation);
    // The push envelope: order reports (orderReport) must carry this session's FrontID and
    // SessionID and first complete the pending order request with their reference.
    void Push(const ctp::RecordInfo& info, const void* record, const char* name, bool orderReport);
};
