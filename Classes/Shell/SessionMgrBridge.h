#pragma once
// The session bridge to the core, as far as the launch uses it: start the core, log in to the
// account service ("ACL.checkuser" on session type 6) and read what the login reported.
//
// This is the bridge's interface with a stand-in body: until the core's bridge exists, Init answers
// that no core was started and a login stays pending without an answer, so the launch goes on
// without the account service. Tests derive from it to script the core's answers. The real bridge
// replaces this file under the same names.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

// The callback record of a bridge request: the object, its selector (the result dictionary and the
// record's value) and the value handed back unchanged.
class SessionCallParam {
public:
    void setCallBackObj(std::weak_ptr<ns::Object> obj) { m_obj = std::move(obj); }
    void setSel(std::function<void(const ns::Value& result, int param)> sel) { m_sel = std::move(sel); }
    void setParam(int param) { m_param = param; }
    int param() const { return m_param; }
    // Delivers `result` while the callback object lives; false when it has gone.
    bool deliver(const ns::Value& result) const;

private:
    std::weak_ptr<ns::Object> m_obj;
    std::function<void(const ns::Value&, int)> m_sel;
    int m_param = 0;
};

// One IX request record set: a function name and named fields in order, one record line.
class IXCommon {
public:
    struct Field {
        std::string name, value;
        bool secure = false;
    };
    void WriteInit(const std::string& function, int maxBufSize);
    void SetItemValue(const std::string& name, const std::string& value, bool secure);
    void AddEOL() { m_lines += 1; }
    void SetEOR() { m_ended = true; }
    // The record set as IX text: a header naming the function, the field names, the values, each
    // ending in "|". Empty when the fields do not fit the buffer size given at WriteInit.
    std::string GetIXStr(int encoding) const;

    const std::string& function() const { return m_function; }
    const std::vector<Field>& fields() const { return m_fields; }
    // The value of a field, "" when absent.
    std::string value(const std::string& name) const;

private:
    std::string m_function;
    int m_maxBufSize = 0;
    std::vector<Field> m_fields;
    int m_lines = 0;
    bool m_ended = false;
};

class SessionMgrBridge : public ns::Object {
public:
    static constexpr int kAccountServiceSession = 6;

    SessionMgrBridge() = default;
    std::string className() const override { return "SessionMgrBridge"; }

    // Init: starts the core with the application's short version; non-zero on success.
    virtual int Init(const std::string& shortVersion);
    // TPSerLogin:Option:CallBackParam:ClusterID: — 6 when the login was taken, 0 while one is
    // pending. The answer reaches the callback record on the main loop.
    virtual int TPSerLogin(const std::string& function, const std::string& ixText, SessionCallParam callback,
                           const std::string& clusterID);
    // GetMachineInfo:udid:token:qsbs:ver:bulidver:
    virtual std::string GetMachineInfo(const std::string& mobile, const std::string& udid, const std::string& token,
                                       const std::string& qsbs, const std::string& ver, const std::string& buildver);
    // GetInternetIP: — the address the session's server reported, "" when none.
    virtual std::string GetInternetIP(int sessionType);

    bool coreStarted() const { return m_started; }
    bool loginPending() const { return m_pending; }

protected:
    bool m_started = false;
    bool m_pending = false;
};
