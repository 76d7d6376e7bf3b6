/*
 * Copies, archives and looks up the parameter rows of the indicators. A single table of keys and
 * member pointers drives both the writing and the reading of the numbers, so the two directions
 * cannot drift apart. The container archives its row list together with the date it was saved.
 */
#include "Classes/Model/Tables/ZbxxInfo.h"

std::shared_ptr<Zbxxmx> Zbxxmx::deepcopy() const {
    auto copy = std::make_shared<Zbxxmx>(*this);
    copy->zbName = model::describe(zbName);
    return copy;
}

namespace {
// Keys of the sixteen numbered parameters, with their members.
struct ZbField {
    const char* key;
    int16_t Zbxxmx::*member;
};
// The keys are the stored format: a renamed key no longer finds the value in existing archives. A
// new int16_t member is archived only once it has a row here.
constexpr ZbField kZbFields[] = {
    {"ZbxxmxnzbType", &Zbxxmx::nzbType},     {"ZbxxmxnMax1", &Zbxxmx::nMax1},
    {"ZbxxmxnMax2", &Zbxxmx::nMax2},         {"ZbxxmxnMax3", &Zbxxmx::nMax3},
    {"ZbxxmxnMax4", &Zbxxmx::nMax4},         {"ZbxxmxnMin1", &Zbxxmx::nMin1},
    {"ZbxxmxnMin2", &Zbxxmx::nMin2},         {"ZbxxmxnMin3", &Zbxxmx::nMin3},
    {"ZbxxmxnMin4", &Zbxxmx::nMin4},         {"ZbxxmxnParam1", &Zbxxmx::nParam1},
    {"ZbxxmxnParam2", &Zbxxmx::nParam2},     {"ZbxxmxnParam3", &Zbxxmx::nParam3},
    {"ZbxxmxnParam4", &Zbxxmx::nParam4},     {"ZbxxmxnDefault1", &Zbxxmx::nDefault1},
    {"ZbxxmxnDefault2", &Zbxxmx::nDefault2}, {"ZbxxmxnDefault3", &Zbxxmx::nDefault3},
    {"ZbxxmxnDefault4", &Zbxxmx::nDefault4},
};
}  // namespace

void Zbxxmx::encodeFields(ArchiveCoder& c) const {
    c.encodeText(zbName, "ZbxxmxzbName");
    for (const auto& f : kZbFields) c.encodeInt(this->*f.member, f.key);
}
void Zbxxmx::decodeFields(const ArchiveCoder& c) {
    zbName = c.decodeText("ZbxxmxzbName");
    for (const auto& f : kZbFields) this->*f.member = static_cast<int16_t>(c.decodeInt(f.key));
}

void ZbxxInfo::releaseZbxxs() { zbmxs.reset(); }

// A linear scan that skips null rows. The row returned is the one in the list, not a copy, so a
// change made through it shows in the list too.
std::shared_ptr<Zbxxmx> ZbxxInfo::getZbmxfromZbType(int16_t type) const {
    if (zbmxs)
        for (const auto& row : *zbmxs)
            if (row && row->nzbType == type) return row;
    return nullptr;
}
void ZbxxInfo::encodeFields(ArchiveCoder& c) const {
    c.encodeList(zbmxs, "ZbxxInfozbmxs");
    c.encodeDate(saveDate, "ZbxxInfosaveDate");
}
void ZbxxInfo::decodeFields(const ArchiveCoder& c) {
    zbmxs = c.decodeList<Zbxxmx>("ZbxxInfozbmxs");
    saveDate = c.decodeDate("ZbxxInfosaveDate");
}
