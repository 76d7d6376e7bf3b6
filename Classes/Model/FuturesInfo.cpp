/*
 * Copies, archives and searches two tables: futures contracts and product codes with their names.
 * The row classes Qhxxmx and Scxxmx copy and code their own fields, while QhxxInfo and ScxxInfo
 * hold the row lists with a save date and hand them to the coder as a whole. The lookups scan the
 * list in order, skip null rows, cope with an absent list and return the table's own rows, not
 * copies. Each encodeFields and decodeFields pair must use the same keys.
 */
#include "Classes/Model/FuturesInfo.h"

#include <strings.h>

using model::describe;

std::shared_ptr<Qhxxmx> Qhxxmx::deepcopy() const {
    // The copy constructor carries over the numbers; the three texts are then set again through
    // describe. A new number field is copied without further work.
    auto copy = std::make_shared<Qhxxmx>(*this);
    copy->jysName = describe(jysName);
    copy->hycode = describe(hycode);
    copy->hyname = describe(hyname);
    return copy;
}
void Qhxxmx::encodeFields(ArchiveCoder& c) const {
    c.encodeInt(njysdm, "Qhxxmxnjysdm");
    c.encodeText(jysName, "QhxxmxjysName");
    c.encodeText(hycode, "Qhxxmxhycode");
    c.encodeText(hyname, "Qhxxmxhyname");
    c.encodeInt(nMultiplier, "QhxxmxnMultiplier");
    // The date is an unsigned 32-bit value, so it travels as 64 bits; values above 2147483647
    // would not fit a signed 32-bit integer.
    c.encodeInt64(lDeliveryDate, "QhxxmxlDeliveryDate");
    c.encodeFloat(fminChangeUnit, "QhxxmxfminChangeUnit");
    c.encodeInt(nAccountType, "QhxxmxnAccountType");
}
void Qhxxmx::decodeFields(const ArchiveCoder& c) {
    njysdm = static_cast<int16_t>(c.decodeInt("Qhxxmxnjysdm"));
    jysName = c.decodeText("QhxxmxjysName");
    hycode = c.decodeText("Qhxxmxhycode");
    hyname = c.decodeText("Qhxxmxhyname");
    nMultiplier = static_cast<int16_t>(c.decodeInt("QhxxmxnMultiplier"));
    lDeliveryDate = static_cast<uint32_t>(c.decodeInt64("QhxxmxlDeliveryDate"));
    fminChangeUnit = c.decodeFloat("QhxxmxfminChangeUnit");
    nAccountType = static_cast<int16_t>(c.decodeInt("QhxxmxnAccountType"));
}

// A row already returned by getQhmxfromhydm stays alive for its holder, since it is a shared
// pointer.
void QhxxInfo::releaseqhmxs() {
    qhmxs.reset();
    saveDate.reset();
}
std::shared_ptr<Qhxxmx> QhxxInfo::getQhmxfromhydm(const Text& hydm) const {
    if (qhmxs)
        for (const auto& row : *qhmxs)
            if (row && model::sameText(row->hycode, hydm)) return row;
    return nullptr;
}
void QhxxInfo::encodeFields(ArchiveCoder& c) const {
    c.encodeList(qhmxs, "QhxxInfoqhmxs");
    c.encodeDate(saveDate, "QhxxInfosaveDate");
}
void QhxxInfo::decodeFields(const ArchiveCoder& c) {
    qhmxs = c.decodeList<Qhxxmx>("QhxxInfoqhmxs");
    saveDate = c.decodeDate("QhxxInfosaveDate");
}

std::shared_ptr<Scxxmx> Scxxmx::deepcopy() const {
    auto copy = std::make_shared<Scxxmx>(*this);
    copy->hyjc = describe(hyjc);
    copy->hyname = describe(hyname);
    copy->scjc = describe(scjc);
    return copy;
}
// Keys are the class name followed by the field name. Changing one here without decodeFields loses
// the field on reading, and changing both cuts off archives already saved.
void Scxxmx::encodeFields(ArchiveCoder& c) const {
    c.encodeText(hyjc, "Scxxmxhyjc");
    c.encodeText(hyname, "Scxxmxhyname");
    c.encodeText(scjc, "Scxxmxscjc");
    c.encodeInt(nflag, "Scxxmxnflag");
    c.encodeInt(hyDate, "ScxxmxhyDate");
    c.encodeInt64(jgDate, "ScxxmxjgDate");
}
void Scxxmx::decodeFields(const ArchiveCoder& c) {
    hyjc = c.decodeText("Scxxmxhyjc");
    hyname = c.decodeText("Scxxmxhyname");
    scjc = c.decodeText("Scxxmxscjc");
    nflag = static_cast<int16_t>(c.decodeInt("Scxxmxnflag"));
    hyDate = static_cast<int16_t>(c.decodeInt("ScxxmxhyDate"));
    jgDate = static_cast<uint32_t>(c.decodeInt64("ScxxmxjgDate"));
}

void ScxxInfo::releasescmxs() { scmxs.reset(); }

// True means only that a row list exists, not that a row matched. The out vector is not cleared
// first, so results of several calls add up.
bool ScxxInfo::getScmxfromscjc(const std::string& scjc, std::vector<std::shared_ptr<Scxxmx>>& out) const {
    if (!scmxs) return false;
    for (const auto& row : *scmxs)
        if (row && row->scjc && *row->scjc == scjc) out.push_back(row);
    return true;
}

std::shared_ptr<Scxxmx> ScxxInfo::getScmxfromShortString(const std::string& text) const {
    // The length test makes the whole text count, because strcasecmp stops at the first NUL. So
    // "if" finds "IF", but "IF2" does not.
    if (scmxs)
        for (const auto& row : *scmxs)
            if (row && row->hyjc && row->hyjc->size() == text.size() && strcasecmp(row->hyjc->c_str(), text.c_str()) == 0)
                return row;
    return nullptr;
}
void ScxxInfo::encodeFields(ArchiveCoder& c) const {
    c.encodeList(scmxs, "ScxxInfoscmxs");
    c.encodeDate(saveDate, "ScxxInfosaveDate");
}
void ScxxInfo::decodeFields(const ArchiveCoder& c) {
    scmxs = c.decodeList<Scxxmx>("ScxxInfoscmxs");
    saveDate = c.decodeDate("ScxxInfosaveDate");
}
