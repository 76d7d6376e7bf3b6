#pragma once
// Trade login settings: the saved login, the saved logins of the account picker, and the accounts
// logged in side by side during this run.

#include "Classes/Model/Codable.h"

class LoginMode;

// The trade login settings of one account.
class LoginInfo : public Codable {
public:
    QOR_CODABLE(LoginInfo)
    bool bsavezh = true;         // keep the account for the next login
    int32_t naqfs = 0;           // index of the chosen authentication mode
    int32_t m_loginWtType = 8;   // account type of the login (8 fund account, 9 customer number, ...)
    Text m_rawzjzh;              // the account number as typed
    Text m_rawbranchid;          // the branch chosen for the login
    Text m_strzhlx;              // account type as text

    // Replaces `m_rawzjzh` with "%@" of the argument.
    void SetRawZjzh(const Text& zjzh);
    // Drops the three texts; the numbers keep their values.
    void releasecontent();
    // The history title of the account by its type ("资金账号 %@", ...), for the given broker.
    std::string GetZhDescribe(int32_t qsid) const;
    std::shared_ptr<LoginInfo> deepcopy() const;
};

// The saved logins shown in the login screen's account picker.
class MultizhLogininfo : public Codable {
public:
    QOR_CODABLE(MultizhLogininfo)
    ListRef<LoginInfo> zhinfos;
    // Position of the first saved login with the same type and account; 0 when none.
    int32_t getIndex(const std::shared_ptr<LoginInfo>& info) const;
    // Position of the first saved login with this account and, with a mode, the mode's type;
    // 0 when the account is empty, the list is empty or nothing matches.
    int32_t getIndex(const std::string& zjzh, const LoginMode* mode) const;
    void releasezhinfos();
};

// One account logged in during this run (not archived).
class loginzh {
public:
    // Stores a deep copy of `info` and copies of the enciphered passwords (empty when not given).
    loginzh(const LoginInfo& info, const SecretBytes& jymm, const SecretBytes& authpass, int32_t siteindex);
    ~loginzh();
    loginzh(const loginzh&) = delete;
    loginzh& operator=(const loginzh&) = delete;

    bool blockflag = false;   // the trade lock screen is active for this account
    int32_t nsiteindex = 0;
    std::shared_ptr<LoginInfo> zhinfo;
    SecretBytes password;     // enciphered trade password
    SecretBytes authpassword; // enciphered authentication password
    sys::SecretString tmpjymm;      // clear working copies during a key switch; wiped right after it
    sys::SecretString tmpauthpass;
    // Wipes the clear working copies.
    void wipeWorkingCopies();
    std::string GetZhDesc() const;  // "%@" of the account
};

// The accounts logged in side by side.
class MultiLoginInfo {
public:
    MultiLoginInfo();
    std::vector<std::shared_ptr<loginzh>> zhinfo;

    // Position of the entry with the same type and account (left unchanged), or of a new entry
    // appended from the arguments.
    int32_t AddLoginZh(const LoginInfo& info, const SecretBytes& jymm, const SecretBytes& authpass, int32_t siteindex);
    // Sets the account text of the entry at the position; outside the list nothing happens.
    void SetZjzh(int32_t index, const Text& zjzh);
    // Removes the first entry with the same type and account.
    void DelLoginZh(const std::shared_ptr<LoginInfo>& info);
    void DelAllLoginZh();
    // Position of the matching entry; 0 when none.
    int32_t GetCurIndex(const std::shared_ptr<LoginInfo>& info) const;
    int32_t multizhnum() const { return static_cast<int32_t>(zhinfo.size()); }
    // The entry's description, or "" for a position outside the list.
    std::string GetZhDesc(int32_t index) const;

private:
    int32_t find(const LoginInfo& info) const;
};
