/*
 * Archives the main link and the link list, and copies single links. Each field is written and
 * read under the same key, so a key must change in both methods or in neither.
 */
#include "Classes/Model/Tables/ZxLinkInfo.h"

std::shared_ptr<ZxLinks> ZxLinks::deepcopy() const {
    // Built field by field, so a member added to the class must be copied here too.
    auto copy = std::make_shared<ZxLinks>();
    copy->zxname = model::describe(zxname);
    copy->url = model::describe(url);
    return copy;
}
void ZxLinks::encodeFields(ArchiveCoder& c) const {
    c.encodeText(zxname, "ZxLinkszxname");
    c.encodeText(url, "ZxLinksurl");
}
void ZxLinks::decodeFields(const ArchiveCoder& c) {
    zxname = c.decodeText("ZxLinkszxname");
    url = c.decodeText("ZxLinksurl");
}

void ZxLinkInfo::encodeFields(ArchiveCoder& c) const {
    c.encodeObject(mainlink, "ZxLinkInfomainlink");
    c.encodeList(linkItems, "ZxLinkInfolinkItems");
}
void ZxLinkInfo::decodeFields(const ArchiveCoder& c) {
    mainlink = c.decodeObject<ZxLinks>("ZxLinkInfomainlink");
    linkItems = c.decodeList<ZxLinks>("ZxLinkInfolinkItems");
}
void ZxLinkInfo::releaselinks() {
    mainlink.reset();
    linkItems.reset();
}
