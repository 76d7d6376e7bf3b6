/*
 * Keeps the trade logins and finds them by account type plus account number, the pair that
 * sameLogin compares. MultizhLogininfo searches the archived logins of the picker, while
 * MultiLoginInfo holds one loginzh per account logged in during the run, each with its own copy of
 * the login. Entries are addressed by position, so a position is valid only until the list
 * changes. The private find reports a miss as -1, but the public index getters turn it into 0.
 */
#include "Classes/Model/LoginInfo.h"

#include "Classes/Model/QsConfig.h"

using model::describe;

namespace {

struct ZhFormat {
    int32_t type;
    const char* prefix;
};

// History titles by login account type (the account follows the prefix).
constexpr ZhFormat kZhFormats[] = {
    {0, "深A "}, {1, "沪A "}, {2, "深B "}, {3, "沪B "}, {8, "资金账号 "},
    {12, "三板A "}, {13, "三板B "}, {14, "三板G "},
};

// This pair is the identity of a login; branch, authentication mode and site play no part, so two
// logins differing only in these count as one.
bool sameLogin(const LoginInfo& a, const LoginInfo& b) {
    return a.m_loginWtType == b.m_loginWtType && model::sameText(a.m_rawzjzh, b.m_rawzjzh);
}

}  // namespace

// The field holds a text afterwards even when the argument is absent, because describe's result is
// stored; only releasecontent makes it absent again.
void LoginInfo::SetRawZjzh(const Text& zjzh) { m_rawzjzh = describe(zjzh); }

void LoginInfo::releasecontent() {
    m_rawzjzh.reset();
    m_rawbranchid.reset();
    m_strzhlx.reset();
}

std::string LoginInfo::GetZhDescribe(int32_t qsid) const {
    const std::string account = describe(m_rawzjzh);
    // Type 9 is handled before the table because its title depends on the broker: 岚卡号 for qsid 16,
    // 客户号 for the others.
    if (m_loginWtType == 9) return (qsid == 16 ? "岚卡号 " : "客户号 ") + account;
    for (const auto& f : kZhFormats)
        if (f.type == m_loginWtType) return f.prefix + account;
    // A type outside the table, such as 4, gives the account without a title, whereas type 8 with
    // account 123 gives "资金账号 123".
    return account;
}

std::shared_ptr<LoginInfo> LoginInfo::deepcopy() const {
    auto copy = std::make_shared<LoginInfo>();
    copy->bsavezh = bsavezh;
    copy->naqfs = naqfs;
    copy->m_loginWtType = m_loginWtType;
    copy->m_rawzjzh = describe(m_rawzjzh);
    copy->m_rawbranchid = describe(m_rawbranchid);
    copy->m_strzhlx = describe(m_strzhlx);
    return copy;
}

void LoginInfo::encodeFields(ArchiveCoder& c) const {
    c.encodeBool(bsavezh, "LoginInfobsavezh");
    c.encodeInt(naqfs, "LoginInfonaqfs");
    c.encodeInt(m_loginWtType, "LoginInfom_loginWtType");
    c.encodeText(m_rawzjzh, "LoginInfom_rawzjzh");
    c.encodeText(m_rawbranchid, "LoginInfom_rawbranchid");
    c.encodeText(m_strzhlx, "LoginInfom_strzhlx");
}
void LoginInfo::decodeFields(const ArchiveCoder& c) {
    bsavezh = c.decodeBool("LoginInfobsavezh");
    naqfs = c.decodeInt("LoginInfonaqfs");
    m_loginWtType = c.decodeInt("LoginInfom_loginWtType");
    m_rawzjzh = c.decodeText("LoginInfom_rawzjzh");
    m_rawbranchid = c.decodeText("LoginInfom_rawbranchid");
    m_strzhlx = c.decodeText("LoginInfom_strzhlx");
}

// A result of 0 means either the first entry or no match; a caller that needs the difference has
// to compare entry 0 itself.
int32_t MultizhLogininfo::getIndex(const std::shared_ptr<LoginInfo>& info) const {
    if (!info || !zhinfos) return 0;
    for (std::size_t i = 0; i < zhinfos->size(); ++i)
        if ((*zhinfos)[i] && sameLogin(*(*zhinfos)[i], *info)) return static_cast<int32_t>(i);
    return 0;
}

// With a null mode the type is ignored, so of two saved logins with the same number under types 0
// and 8 the earlier one wins. Entries without an account are passed over.
int32_t MultizhLogininfo::getIndex(const std::string& zjzh, const LoginMode* mode) const {
    if (zjzh.empty() || !zhinfos) return 0;
    for (std::size_t i = 0; i < zhinfos->size(); ++i) {
        const auto& saved = (*zhinfos)[i];
        if (!saved || !saved->m_rawzjzh || *saved->m_rawzjzh != zjzh) continue;
        if (mode && saved->m_loginWtType != mode->zhlx) continue;
        return static_cast<int32_t>(i);
    }
    return 0;
}

void MultizhLogininfo::releasezhinfos() { zhinfos.reset(); }

void MultizhLogininfo::encodeFields(ArchiveCoder& c) const { c.encodeList(zhinfos, "MultizhLogininfozhinfos"); }
void MultizhLogininfo::decodeFields(const ArchiveCoder& c) { zhinfos = c.decodeList<LoginInfo>("MultizhLogininfozhinfos"); }

// The deep copy separates the entry from the caller's login: a later SetZjzh changes the entry
// alone.
loginzh::loginzh(const LoginInfo& info, const SecretBytes& jymm, const SecretBytes& authpass, int32_t siteindex)
    : nsiteindex(siteindex), zhinfo(info.deepcopy()), password(jymm), authpassword(authpass) {}

loginzh::~loginzh() = default;  // every secret member zeroes itself

void loginzh::wipeWorkingCopies() {
    tmpjymm.clear();
    tmpauthpass.clear();
}

std::string loginzh::GetZhDesc() const { return describe(zhinfo ? zhinfo->m_rawzjzh : std::nullopt); }

// Reserves room for ten entries up front; this is no limit, the list grows beyond it.
MultiLoginInfo::MultiLoginInfo() { zhinfo.reserve(10); }

// Each list entry must be non-null, since only its inner zhinfo is checked before use.
int32_t MultiLoginInfo::find(const LoginInfo& info) const {
    for (std::size_t i = 0; i < zhinfo.size(); ++i)
        if (zhinfo[i]->zhinfo && sameLogin(*zhinfo[i]->zhinfo, info)) return static_cast<int32_t>(i);
    return -1;
}

int32_t MultiLoginInfo::AddLoginZh(const LoginInfo& info, const SecretBytes& jymm, const SecretBytes& authpass,
                                   int32_t siteindex) {
    int32_t index = find(info);
    // For a known account the passwords and site passed in are dropped. To replace them, remove
    // the entry with DelLoginZh first.
    if (index >= 0) return index;
    zhinfo.push_back(std::make_shared<loginzh>(info, jymm, authpass, siteindex));
    return static_cast<int32_t>(zhinfo.size() - 1);
}

// Changing the account also changes what find matches, so the entry is no longer found under its
// former number.
void MultiLoginInfo::SetZjzh(int32_t index, const Text& zjzh) {
    if (index < 0 || static_cast<std::size_t>(index) >= zhinfo.size()) return;
    if (zhinfo[static_cast<std::size_t>(index)]->zhinfo) zhinfo[static_cast<std::size_t>(index)]->zhinfo->SetRawZjzh(zjzh);
}

void MultiLoginInfo::DelLoginZh(const std::shared_ptr<LoginInfo>& info) {
    if (!info) return;
    int32_t index = find(*info);
    // Entries behind the removed one move down by one: after removing position 1 of 3, the former
    // position 2 is 1, and positions kept by callers must be looked up again.
    if (index >= 0) zhinfo.erase(zhinfo.begin() + index);
}

void MultiLoginInfo::DelAllLoginZh() { zhinfo.clear(); }

int32_t MultiLoginInfo::GetCurIndex(const std::shared_ptr<LoginInfo>& info) const {
    if (!info) return 0;
    int32_t index = find(*info);
    return index < 0 ? 0 : index;
}

std::string MultiLoginInfo::GetZhDesc(int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= zhinfo.size()) return "";
    return zhinfo[static_cast<std::size_t>(index)]->GetZhDesc();
}
