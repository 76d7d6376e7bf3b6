#pragma once
// The built-in customisation of the trade screens for the broker this client serves, and two small
// trade records: the funds-and-assets figures of an account and the context of a web-page call.

#include <array>

#include "Classes/Model/ModelBase.h"

// One row of the company-type list of the fund account opening.
class Gsdm_Selgd {
public:
    int32_t type = -1;  // company type
    Text gsdm;          // company code
};

class Tradeccf {
public:
    bool bweaktip = false;            // failure messages show only the server's text
    int32_t nszgzdw = 0;              // Shenzhen bond unit: 0 "张" (code 2), else "手" (code 1)
    int32_t nshgzdw = 1;              // the same for Shanghai
    int32_t nversion = 1;             // sent as F1299 in fund purchase, redemption and conversion
    bool m_bjjzndtex = true;          // new-style periodic-investment cancel confirmation
    bool m_byhmcnoshowbz = false;     // bank descriptions leave out the currency
    bool m_blandcxgpcp = false;       // send request kind 160 before the login completes
    bool m_bjyfxjs = false;           // fund orders carry the risk-check flag
    bool m_bkhsjhmyzflag = false;     // fund account opening verifies the mobile number
    bool m_btzcsdxglflag = true;      // investor suitability management (request kind 188)
    bool m_bttlflag = true;           // show the login tip text
    bool m_byzzzzdkzc = true;         // bank transfer offers the automatic-transfer row
    int32_t m_nyyqkjecf = 5000000;    // amount limit; carried, not consulted
    TextListRef lcgsdm;               // company codes of wealth products
    TextListRef exceptlcgsdm;         // company codes left out of the fund company list
    TextListRef zyckgpdms;            // extra pledge-repo code prefixes
    ListRef<Gsdm_Selgd> gsdm_selgds;  // company code to company type

    // Refills the three code lists with the broker's values and sets `bweaktip` false,
    // `m_bjjzndtex` and `m_bjyfxjs` true; every other field keeps its value.
    void loadTradeccf();
    bool Islcgsdm(const Text& code) const;
    bool IsExceptLcgsdm(const Text& code) const;
    // The code begins with "09", "104", "105", "106", "107" or one of `zyckgpdms`.
    bool IsZyckgpdm(const Text& code) const;
    // The type of the first row whose company code equals the code, or -1.
    int32_t GetGsType(const Text& code) const;
};

// The funds and assets of one account: a flag triple and 22 figure triples, each indexed by the
// currency (0 renminbi, 1 US dollar, 2 Hong Kong dollar). All zero means no values are present.
struct st_zjgfinfo {
    std::array<bool, 3> bvalueflag{};
    std::array<double, 3> ye{}, keyong{}, kqzj{}, ztzj{}, djzj{}, zsz{}, zrzsz{}, fdyk{}, zzc{}, xyzj{}, ajjz{},
        zmjy{}, jhjz{}, gtzzc{}, jjzzc{}, jjfdyk{}, jjzsz{}, lczzc{}, lcfdyk{}, lczsz{}, mzlimit{}, csjy{};
    bool operator==(const st_zjgfinfo&) const = default;
};

// Wraps one funds record; the record is copied whole in both directions.
class ZjgfInfoClass {
public:
    st_zjgfinfo stzjgf() const { return m_stzjgf; }
    void setStzjgf(const st_zjgfinfo& value) { m_stzjgf = value; }

private:
    st_zjgfinfo m_stzjgf{};
};

// The context of one trade call made from an embedded web page.
class webinfo {
public:
    int16_t nwebindex = 0;        // window index under which the answer comes back
    int32_t ncallbackid = 0;
    int32_t nfuncid = 0;
    int32_t nfmid = 0;
    bool bselffunc = false;       // made by the web view itself, not by the page
    bool bmovesmoney = false;     // sent by a page that orders or moves money: its answer asks the funds again
    std::weak_ptr<void> destview; // the view that receives the answer; not owned
};
