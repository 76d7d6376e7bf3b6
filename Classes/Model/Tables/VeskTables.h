#pragma once
// Label, prompt, template and layout tables of the multi-bank transfer and collection screens
// (`veskdyhzz`) and of the margin screens (`veskrzrq`). Most answers are fixed; some depend on the
// broker number, the tag of a margin form or a flag. The request hub keeps one of each for the
// life of the process.

#include <memory>
#include <string>
#include <vector>

#include "Classes/Model/ModelBase.h"

// Flags of the multi-bank transfer and collection forms.
class veskdyhccf {
public:
    bool m_bnobz = true;              // the transfer form has no currency row
    bool m_zjgjnomm = true;           // fund collection asks for no password
    bool m_bshowzjzzmm = false;       // the transfer form has a password row
    bool m_bzjzzhavekzje = false;     // the transfer form shows the transferable amount
    bool m_bgjzhshowcombo = true;     // the collection target is chosen from a list
    bool m_bdyhzjmx = true;
    bool m_bzjzzonlyrmb = true;       // transfers in renminbi only
    bool m_zjgjshowzzh = true;
    bool m_bshowhanzi = true;         // the transfer form shows the amount in Chinese capitals
    Text m_strzjzztip;
    bool m_bzjzz_limitzrzh = false;   // the transfer target account is restricted
};

class veskdyhzz {
public:
    veskdyhzz() : m_tradeccf(std::make_unique<veskdyhccf>()) {}
    std::unique_ptr<veskdyhccf> m_tradeccf;

    std::string VESKDYHZZ_0001() const;
    std::string VESKDYHZZ_0002(int32_t qsid) const;
    std::vector<std::string> VESKDYHZZ_0003() const;
    std::string VESKDYHZZ_0004() const;
    bool VESKDYHZZ_0005() const;
    int32_t VESKDYHZZ_0006() const;
    std::string VESKDYHZZ_0007() const;
    std::string VESKDYHZZ_0008() const;
    bool VESKDYHZZ_0009() const;
    bool VESKDYHZZ_0010() const;
    bool VESKDYHZZ_0011() const;
    std::string VESKDYHZZ_0012() const;
    bool VESKDYHZZ_0013() const;
    std::string VESKDYHZZ_0014(int32_t qsid) const;
    std::string VESKDYHZZ_0015() const;
    bool VESKDYHZZ_0016() const;
    std::string VESKDYHZZ_0017() const;
    // Kinds of the transfer form rows 2 to 7 (0 past the end of the sequence).
    int32_t VESKDYHZZ_0018() const;
    int32_t VESKDYHZZ_0019() const;
    int32_t VESKDYHZZ_0020(int32_t row) const;  // -1 outside rows 2 to 7
    int32_t VESKDYHZZ_0021() const;
    int32_t VESKDYHZZ_0022() const;
    int32_t VESKDYHZZ_0023() const;
    int32_t VESKDYHZZ_0024() const;
    std::string VESKDYHZZ_0025() const;
    std::string VESKDYHZZ_0026() const;
    bool VESKDYHZZ_0027() const;
    std::string VESKDYHZZ_0028() const;
    std::string VESKDYHZZ_0029(int32_t qsid) const;
    std::string VESKDYHZZ_0030(int32_t qsid) const;
    // The amount in Chinese capitals, or "" when capitals are off or the amount has more than 12
    // integer digits.
    std::string VESKDYHZZ_0031(double amount) const;
    std::string VESKDYHZZ_0032() const;
    std::string VESKDYHZZ_0033() const;
    std::string VESKDYHZZ_0034() const;
    std::string VESKDYHZZ_0035() const;
    std::string VESKDYHZZ_0036() const;
    std::string VESKDYHZZ_0037(int32_t qsid) const;
    std::string VESKDYHZZ_0038() const;
    std::string VESKDYHZZ_0039(int32_t qsid, bool zzflag) const;
    std::string VESKDYHZZ_0040() const;
    std::string VESKDYHZZ_0041() const;
    std::string VESKDYHZZ_0042() const;
    std::string VESKDYHZZ_0043() const;
    std::string VESKDYHZZ_0044(int32_t qsid) const;
    int32_t VESKDYHZZ_0045() const;
    bool VESKDYHZZ_0046() const;
    bool VESKDYHZZ_0047(bool first, int32_t zzhbz, int32_t qsid, int32_t bz) const;
    std::string VESKDYHZZ_0048() const;
    std::string VESKDYHZZ_0049() const;
    std::string VESKDYHZZ_0050() const;
    std::string VESKDYHZZ_0051() const;
    std::string VESKDYHZZ_0052() const;
    std::string VESKDYHZZ_0053() const;
    bool VESKDYHZZ_0054() const;
    bool VESKDYHZZ_0055() const;
    int32_t VESKDYHZZ_0056() const;
    std::string VESKDYHZZ_0057() const;
    std::string VESKDYHZZ_0058() const;
    std::string VESKDYHZZ_0059(int32_t qsid) const;
    int32_t VESKDYHZZ_0060() const;
    std::string VESKDYHZZ_0061() const;
    std::string VESKDYHZZ_0062() const;

private:
    int32_t rowKind(int32_t row) const;
};

// Flags of the margin screens (the margin flag holder, distinct from the broker customisation
// `Tradeccf` of the session state).
class RzrqTradeccf {
public:
    bool m_brzmrptcx = false;
    bool m_brqmcptcx = false;
    bool m_bmqhkptcx = false;
    bool m_bmqhqptcx = false;
    bool m_bxqhqptcx = false;
    bool m_bdbphzptcx = true;
    bool m_bhsmode = false;
    bool m_bxjhkptcx = false;
    bool m_brqmcnosjwt = true;  // short selling offers no market-price order types
    bool m_bdbpmr = true;
    bool m_bdbpmc = true;
    std::string m_alldfxw = ",0,";
};

class veskrzrq {
public:
    veskrzrq() : m_tradeccf(std::make_unique<RzrqTradeccf>()) {}
    bool m_bxyjyflag = true;  // the logged-in account is a margin account
    std::unique_ptr<RzrqTradeccf> m_tradeccf;

    std::string VESKRZRQ_0001() const;
    std::vector<std::string> VESKRZRQ_0002() const;
    std::vector<std::string> VESKRZRQ_0003() const;
    std::string VESKRZRQ_0004() const;
    std::string VESKRZRQ_0005() const;
    bool VESKRZRQ_0006() const;
    std::string VESKRZRQ_0007() const;
    int32_t VESKRZRQ_0008(int32_t position) const;
    int32_t VESKRZRQ_0009() const;
    int32_t VESKRZRQ_0010() const;
    bool VESKRZRQ_0011(int32_t tag) const;
    std::string VESKRZRQ_0012(int32_t tag) const;
    bool VESKRZRQ_0013(int32_t tag) const;
    int32_t VESKRZRQ_0014() const;
    int32_t VESKRZRQ_0015() const;
    int32_t VESKRZRQ_0016() const;
    bool VESKRZRQ_0017(int32_t tag) const;
    int32_t VESKRZRQ_0018(int32_t tag) const;
    int32_t VESKRZRQ_0019(int32_t kind, int32_t qsid) const;
    bool VESKRZRQ_0020(int32_t tag) const;
    std::string VESKRZRQ_0021(int32_t kind) const;
    int32_t VESKRZRQ_0022() const;
    int32_t VESKRZRQ_0023() const;
    std::vector<std::vector<std::string>> VESKRZRQ_0024() const;
    int32_t VESKRZRQ_0025(int32_t position) const;
    int32_t VESKRZRQ_0026(int32_t qsid) const;
    int32_t VESKRZRQ_0027(int32_t qsid) const;
    int32_t VESKRZRQ_0028(int32_t qsid) const;
    int32_t VESKRZRQ_0029(int32_t qsid) const;
    int32_t VESKRZRQ_0030(int32_t qsid) const;
    int32_t VESKRZRQ_0031(int32_t qsid) const;
    int32_t VESKRZRQ_0032(int32_t qsid) const;
    int32_t VESKRZRQ_0033() const;
    std::string VESKRZRQ_0034(int32_t direction) const;
    int32_t VESKRZRQ_0035(int32_t qsid) const;
    int32_t VESKRZRQ_0036(int32_t tag) const;
    bool VESKRZRQ_0037() const;
    int32_t VESKRZRQ_0038(int32_t qsid) const;
    bool VESKRZRQ_0039(int32_t qsid) const;
    int32_t VESKRZRQ_0040() const;
    std::string VESKRZRQ_0041(const std::string& rate, int32_t qsid) const;
    int32_t VESKRZRQ_0042(int32_t qsid) const;
    std::string VESKRZRQ_0043() const;
    int32_t VESKRZRQ_0044(int32_t qsid) const;
    int32_t VESKRZRQ_0045() const;
    bool VESKRZRQ_0046(int32_t qsid) const;
    int32_t VESKRZRQ_0047(int32_t qsid) const;
    bool VESKRZRQ_0048(int32_t qsid) const;
    bool VESKRZRQ_0049(int32_t tag, int32_t qsid) const;
    int32_t VESKRZRQ_0050() const;
    int32_t VESKRZRQ_0051(int32_t qsid) const;
    bool VESKRZRQ_0052(int32_t qsid) const;
    int32_t VESKRZRQ_0053() const;
    int32_t VESKRZRQ_0054() const;
    int32_t VESKRZRQ_0055(int32_t kind) const;
    bool VESKRZRQ_0056(int32_t tag) const;
    std::string VESKRZRQ_0057() const;
    int32_t VESKRZRQ_0058() const;
    std::string VESKRZRQ_0059(int32_t unused = 0) const;
    std::string VESKRZRQ_0060(int32_t unused = 0) const;
    std::string VESKRZRQ_0061(int32_t unused = 0) const;
    std::string VESKRZRQ_0062(int32_t unused = 0) const;
    std::string VESKRZRQ_0063(int32_t unused = 0) const;
    std::string VESKRZRQ_0064(int32_t unused = 0) const;
    std::string VESKRZRQ_0065(int32_t unused = 0) const;
    bool VESKRZRQ_0066() const;
    bool VESKRZRQ_0067(const std::string& code) const;
    std::string VESKRZRQ_0068() const;
    bool VESKRZRQ_0069(int32_t flag) const;
    std::string VESKRZRQ_0070() const;
    bool VESKRZRQ_0071(int32_t qsid) const;
    std::string VESKRZRQ_0072() const;
    bool VESKRZRQ_0073(int32_t qsid) const;
    std::string VESKRZRQ_0074() const;
    bool VESKRZRQ_0075(int32_t qsid) const;
    bool VESKRZRQ_0076(int32_t qsid) const;
    bool VESKRZRQ_0077(int32_t qsid) const;
    std::string VESKRZRQ_0078() const;
    bool VESKRZRQ_0079(int32_t qsid) const;
    std::string VESKRZRQ_0080(int32_t qsid) const;
    std::string VESKRZRQ_0081() const;
    std::string VESKRZRQ_0082() const;
    bool VESKRZRQ_0083(int32_t qsid) const;
    bool VESKRZRQ_0084(int32_t tag) const;
    bool VESKRZRQ_0085(int32_t tag) const;
    bool VESKRZRQ_0086(int32_t tag) const;
    bool VESKRZRQ_0087(int32_t tag) const;
    bool VESKRZRQ_0088(int32_t tag) const;
    bool VESKRZRQ_0089(int32_t tag) const;
    bool VESKRZRQ_0090(int32_t tag) const;
    bool VESKRZRQ_0091(int32_t tag) const;
    bool VESKRZRQ_0092(int32_t tag) const;
    std::string VESKRZRQ_0093() const;
    std::string VESKRZRQ_0094() const;
    std::string VESKRZRQ_0095() const;
};
