/*
 * Turns bank account rows into captions, finds rows again by those captions or by bank name, and
 * moves the rows to and from keyed archives. Both account containers share one caption search,
 * which rebuilds each row's caption and compares texts. The multi-bank container also derives two
 * filtered lists from its main list; they are rebuilt on request and are not archived. Customer
 * rows translate their status and document codes through constant tables.
 */
#include "Classes/Model/BankInfo.h"

#include <utility>

using model::describe;

namespace {

// A code other than 1 or 2 reads as renminbi, not as an error.
std::string currencyName(int32_t nbz) { return nbz == 2 ? "港币" : nbz == 1 ? "美元" : "人民币"; }

// Both flags must equal those that built desc, or the captions will not match. Of rows with equal
// captions the first wins; no match gives null.
std::shared_ptr<Yhxxmx> findByDesc(const ListRef<Yhxxmx>& list, const std::string& desc, bool hide, bool xy) {
    if (list)
        for (const auto& row : *list)
            if (row && row->GetYhDesc(hide, xy) == desc) return row;
    return nullptr;
}

struct CodeText {
    const char* code;
    const char* text;
};

constexpr CodeText kActivationStates[] = {
    {"0", "银证两端都需要激活"}, {"1", "仅证券端激活"}, {"2", "仅银行端激活"}, {"3", "银证两端都已经激活"},
};

constexpr CodeText kDocumentTypes[] = {
    {"0", "身份证"},         {"1", "护照"},           {"2", "营业执照"},       {"3", "军官证"},
    {"C", "解放军文职干部证"}, {"D", "警官证"},         {"E", "解放军士兵证"},   {"F", "户口簿"},
    {"G", "港澳回乡通行证"},   {"H", "台湾通行证及其他有效旅行证"},               {"J", "本国护照"},
    {"K", "武警文职干部证"},   {"L", "武警士兵证"},     {"P", "全国组织机构代码"}, {"Q", "海外客户编号"},
    {"R", "境外身份证"},       {"X", "其他"},
};

// The array reference lets N follow the table's length. Codes compare as whole texts, so "01" does
// not match "1".
template <std::size_t N>
Text lookup(const CodeText (&table)[N], const Text& code) {
    if (code)
        for (const auto& row : table)
            if (*code == row.code) return std::string(row.text);
    return std::nullopt;
}

}  // namespace

std::shared_ptr<Yhxxmx> Yhxxmx::deepcopy() const {
    // The copy constructor carries over the numbers; the four texts are then replaced by what
    // describe returns for them.
    auto copy = std::make_shared<Yhxxmx>(*this);
    copy->yh_zjzh = describe(yh_zjzh);
    copy->yhdm = describe(yhdm);
    copy->yhmc = describe(yhmc);
    copy->yhzh = describe(yhzh);
    return copy;
}

std::string Yhxxmx::GetBzStr() const { return currencyName(nbz); }
std::string Yhxxmx::GetBzStr2() const { return nbz == 2 ? "港元" : nbz == 1 ? "美元" : "元"; }

// Main account, name "某银行", code "A1" and currency 0 give "(主)某银行A1(人民币)". With xyflag the marker
// goes and the code leads: "A1某银行(人民币)".
std::string Yhxxmx::GetYhDesc(bool hideCurrency, bool xyflag) const {
    std::string desc;
    if (!xyflag) desc = nzzhbz == 1 ? "(主)" : nzzhbz == 0 ? "(辅)" : nzzhbz == 2 ? "(其他)" : "";
    // The literal text "(null)" is treated as a missing code so that it does not show up in the
    // caption.
    const std::string code = (!yhdm || *yhdm == "(null)") ? "" : *yhdm;
    const std::string name = yhmc.value_or("");
    desc += xyflag ? code + name : name + code;
    const std::string currency = GetBzStr();
    // The currency is left out when the bank name already contains it, which avoids naming it
    // twice.
    if (!hideCurrency && name.find(currency) == std::string::npos) desc += "(" + currency + ")";
    return desc;
}

// The keys are the stored format and must match decodeFields letter for letter; a renamed key no
// longer finds the value in existing archives.
void Yhxxmx::encodeFields(ArchiveCoder& c) const {
    c.encodeText(yh_zjzh, "Yhxxmxyh_zjzh");
    c.encodeText(yhdm, "Yhxxmxyhdm");
    c.encodeText(yhmc, "Yhxxmxyhmc");
    c.encodeText(yhzh, "Yhxxmxyhzh");
    c.encodeInt(nbz, "Yhxxmxnbz");
    c.encodeInt(nzrmmflag, "Yhxxmxnzrmmflag");
    c.encodeInt(nzcmmflag, "Yhxxmxnzcmmflag");
    c.encodeInt(nyemmflag, "Yhxxmxnyemmflag");
    c.encodeInt(nzzhbz, "Yhxxmxnzzhbz");
}
void Yhxxmx::decodeFields(const ArchiveCoder& c) {
    yh_zjzh = c.decodeText("Yhxxmxyh_zjzh");
    yhdm = c.decodeText("Yhxxmxyhdm");
    yhmc = c.decodeText("Yhxxmxyhmc");
    yhzh = c.decodeText("Yhxxmxyhzh");
    nbz = c.decodeInt("Yhxxmxnbz");
    nzrmmflag = c.decodeInt("Yhxxmxnzrmmflag");
    nzcmmflag = c.decodeInt("Yhxxmxnzcmmflag");
    nyemmflag = c.decodeInt("Yhxxmxnyemmflag");
    nzzhbz = c.decodeInt("Yhxxmxnzzhbz");
}

void YhxxInfo::releaseyhmxs() {
    yhmxs.reset();
    savedate.reset();
}
std::shared_ptr<Yhxxmx> YhxxInfo::GetYhmxFromYhDesc(const std::string& desc, bool hide, bool xy) const {
    return findByDesc(yhmxs, desc, hide, xy);
}
// Compares the bank name alone, so with several accounts at one bank the first row is returned.
std::shared_ptr<Yhxxmx> YhxxInfo::GetYhmxFromYhmc(const Text& yhmc) const {
    if (yhmxs)
        for (const auto& row : *yhmxs)
            if (row && model::sameText(row->yhmc, yhmc)) return row;
    return nullptr;
}
void YhxxInfo::encodeFields(ArchiveCoder& c) const {
    c.encodeList(yhmxs, "YhxxInfoyhmxs");
    c.encodeDate(savedate, "YhxxInfosavedate");
}
void YhxxInfo::decodeFields(const ArchiveCoder& c) {
    yhmxs = c.decodeList<Yhxxmx>("YhxxInfoyhmxs");
    savedate = c.decodeDate("YhxxInfosavedate");
}

void MultiYhxxInfo::releaseyhmxs() {
    multiyhmxs.reset();
    // The derived lists are emptied in place, so the pointers to them stay set while multiyhmxs
    // becomes null.
    if (multiMainyhmxs) multiMainyhmxs->clear();
    if (multiRMByhmxs) multiRMByhmxs->clear();
    savedate.reset();
}

// The derived list shares its rows with multiyhmxs, so a change to a row shows in both. Without a
// source list the old derived list stays untouched.
int32_t MultiYhxxInfo::getRMBAccountNum() {
    if (!multiyhmxs) return 0;
    multiRMByhmxs = makeList<Yhxxmx>();
    for (const auto& row : *multiyhmxs)
        if (row && row->nbz == 0) multiRMByhmxs->push_back(row);
    return static_cast<int32_t>(multiRMByhmxs->size());
}

int32_t MultiYhxxInfo::getMainAccountNum() {
    if (!multiyhmxs) return 0;
    multiMainyhmxs = makeList<Yhxxmx>();
    // Rows with (nbz, nzzhbz) of (0, 1), (0, 0) and (1, 1) give one main entry here and two in
    // getRMBAccountNum.
    for (const auto& row : *multiyhmxs)
        if (row && row->nbz == 0 && row->nzzhbz == 1) multiMainyhmxs->push_back(row);
    return static_cast<int32_t>(multiMainyhmxs->size());
}

std::shared_ptr<Yhxxmx> MultiYhxxInfo::GetYhmxFromYhDesc(const std::string& desc, bool hide, bool xy) const {
    return findByDesc(multiyhmxs, desc, hide, xy);
}
void MultiYhxxInfo::encodeFields(ArchiveCoder& c) const {
    c.encodeList(multiyhmxs, "MultiYhxxInfomultiyhmxs");
    c.encodeDate(savedate, "MultiYhxxInfosavedate");
}
// Decoding does not touch the derived lists; call the two count methods afterwards to refresh
// them.
void MultiYhxxInfo::decodeFields(const ArchiveCoder& c) {
    multiyhmxs = c.decodeList<Yhxxmx>("MultiYhxxInfomultiyhmxs");
    savedate = c.decodeDate("MultiYhxxInfosavedate");
}

// Despite sharing its name with Yhxxmx::GetBzStr, this returns an activation state, not a
// currency.
Text GGKHxxmx::GetBzStr() const { return lookup(kActivationStates, yhzt); }
Text GGKHxxmx::GetZJLBStr() const { return lookup(kDocumentTypes, zjlb); }
