/*
 * Archives a server site and the saved list of sites. Writing and reading use the same keys, each
 * made of the class name and the member name, and these keys are what existing files hold.
 */
#include "Classes/Model/TradeSite.h"

void TradeSite::encodeFields(ArchiveCoder& c) const {
    c.encodeText(sname, "TradeSitesname");
    c.encodeText(ip, "TradeSiteip");
    c.encodeInt(nport, "TradeSitenport");
    c.encodeInt(weight, "TradeSiteweight");
    c.encodeInt(hosttype, "TradeSitehosttype");
    c.encodeBool(bfindbest, "TradeSitebfindbest");
    c.encodeDouble(ntime, "TradeSitentime");
    c.encodeDouble(stime, "TradeSitestime");
}
void TradeSite::decodeFields(const ArchiveCoder& c) {
    sname = c.decodeText("TradeSitesname");
    ip = c.decodeText("TradeSiteip");
    nport = c.decodeInt("TradeSitenport");
    weight = c.decodeInt("TradeSiteweight");
    hosttype = c.decodeInt("TradeSitehosttype");
    bfindbest = c.decodeBool("TradeSitebfindbest");
    ntime = c.decodeDouble("TradeSitentime");
    stime = c.decodeDouble("TradeSitestime");
}

void TradeSiteInfo::encodeFields(ArchiveCoder& c) const {
    c.encodeBool(bfindbest, "TradeSiteInfobfindbest");
    c.encodeInt(nlastindex, "TradeSiteInfonlastindex");
    c.encodeList(tradesites, "TradeSiteInfotradesites");
}
void TradeSiteInfo::decodeFields(const ArchiveCoder& c) {
    bfindbest = c.decodeBool("TradeSiteInfobfindbest");
    // The index is stored apart from the list and taken back as it is, so check it against the
    // list's size before using it.
    nlastindex = c.decodeInt("TradeSiteInfonlastindex");
    tradesites = c.decodeList<TradeSite>("TradeSiteInfotradesites");
}
// Leaves the list null rather than empty. A site that is still held elsewhere lives on, and the
// last index and the automatic choice keep their values.
void TradeSiteInfo::releaseSiteinfos() { tradesites.reset(); }
