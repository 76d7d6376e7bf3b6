#pragma once
// Small records of the trade side: a queued trade request, the date range of date-bounded queries,
// a trade answer column, the outcome of a quote exchange, the trade login input and session, and a
// node of the trade menu.

#include "Classes/Model/ModelBase.h"

// One queued trade request.
class AsyncSendData {
public:
    AsyncSendData(int32_t objIndex, int32_t reqIndex, std::vector<uint8_t> data)
        : nobjIndex(static_cast<int16_t>(objIndex)), nreqIndex(static_cast<int16_t>(reqIndex)), senddata(std::move(data)) {}
    int16_t nobjIndex;   // window index
    int16_t nreqIndex;   // request kind
    std::vector<uint8_t> senddata;
    bool bsended = false;
};

// The date range of date-bounded trade queries (yyyymmdd).
class DateSave {
public:
    int32_t nStartDate = 0;
    int32_t nEndDate = 0;
};

// One column of a trade answer.
class RecvField {
public:
    int32_t index = 0;
    int32_t m_dwFieldId = 0;
    Text m_sFieldName;
    int32_t m_cFieldType = 0;
    bool m_bvisible = true;
    int32_t nvisibleindex = 0;
    int32_t maxwidth = 0;  // column width in points
};

// The outcome of one quote exchange.
class HqResultData {
public:
    std::shared_ptr<std::vector<uint8_t>> resultData;  // the answer, its 18-byte header first
    int32_t receiveLen = 0;
    int32_t resultStat = 0;  // 1 answer received, 0 no answer, -1 network error, -2 connection failed
};

// The trade login input and session. Password stores hold enciphered bytes (empty when nothing is
// stored) and are wiped when replaced or released.
class InputSave {
public:
    ~InputSave();
    Text accout;                  // login account (F120)
    int16_t accoutType = 0;       // account type (F125)
    Text branchId;                // branch id text of the prefix
    int32_t qorbranchid = 0;
    Text gddm;                    // current shareholder code (F123)
    Text wtfs;                    // order channel of the login answer
    Text yhdm;                    // bank code
    int32_t nbz = 0;              // currency filter
    int32_t nbdzqtype = 0;        // type number of the margin queries
    Text mobilephone;
    int32_t authtype = 0;
    Text reloginbranchid;
    int16_t nreloginaccoutType = 0;
    uint64_t sessionID = 0;       // 0 before login
    SecretBytes password, authpassword, dfjymm, zjmm;
    Text reloginsession;          // the relogin token, kept as text

    void GenReloginBranchId() { reloginbranchid = branchId; }
    void setNreloginaccoutType(int16_t type) { nreloginaccoutType = type; }
    void setjyPassword(const uint8_t* bytes, int32_t len) { store(password, bytes, len); }
    void setauthPassword(const uint8_t* bytes, int32_t len) { store(authpassword, bytes, len); }
    void setDfjymm(const uint8_t* bytes, int32_t len) { store(dfjymm, bytes, len); }
    void setZjmm(const uint8_t* bytes, int32_t len) { store(zjmm, bytes, len); }
    void setReloginSession(const Text& token);
    void releasePassword() { model::wipe(password); }
    void releaseauthPassword() { model::wipe(authpassword); }
    void releasedfjymm() { model::wipe(dfjymm); }
    void releasezjmm() { model::wipe(zjmm); }
    void releasereloginsession() { model::wipe(reloginsession); }
    // Empties the shareholder code, branch and account, releases every password store and the
    // relogin token, and sets the session id to 0.
    void cleandata();

private:
    static void store(SecretBytes& slot, const uint8_t* bytes, int32_t len);
};

// One node of the trade menu.
class TradeNode {
public:
    Text theName, theImage, imagePress;
    int32_t funcID = 0;
    int32_t level = 0;  // 1 item, 2 child
    bool isFull = false;
    bool isGroup = false;
    ListRef<TradeNode> theChildren = makeList<TradeNode>();
};
