/*
 * Copies, archives and looks up the fund and product records. Each model stores its fields under
 * literal keys, so its encodeFields and decodeFields have to name the same keys with matching
 * types. Lookups in JjInfo go through the dictionaries, never the lists, so a code resolves only
 * after the code that fills the container has built them. Until then the describing methods fall
 * back to the bare code.
 */
#include "Classes/Model/JjInfo.h"

using model::describe;

// Every text passes through describe, so the copy holds a text in each field even where the source
// has none. A copy can therefore archive keys that its source would leave out.
std::shared_ptr<JjZhInfo> JjZhInfo::deepcopy() const {
    auto copy = std::make_shared<JjZhInfo>();
    copy->jjgsdm = describe(jjgsdm);
    copy->jjgsmc = describe(jjgsmc);
    copy->jjzh = describe(jjzh);
    copy->khmc = describe(khmc);
    copy->zjhm = describe(zjhm);
    return copy;
}
// The keys are the stored format: after a key is renamed here and in decodeFields, a file saved
// earlier yields an absent text for that field.
void JjZhInfo::encodeFields(ArchiveCoder& c) const {
    c.encodeText(jjgsdm, "JjZhInfojjgsdm");
    c.encodeText(jjgsmc, "JjZhInfojjgsmc");
    c.encodeText(jjzh, "JjZhInfojjzh");
    c.encodeText(khmc, "JjZhInfokhmc");
    c.encodeText(zjhm, "JjZhInfozjhm");
}
void JjZhInfo::decodeFields(const ArchiveCoder& c) {
    jjgsdm = c.decodeText("JjZhInfojjgsdm");
    jjgsmc = c.decodeText("JjZhInfojjgsmc");
    jjzh = c.decodeText("JjZhInfojjzh");
    khmc = c.decodeText("JjZhInfokhmc");
    zjhm = c.decodeText("JjZhInfozjhm");
}

std::shared_ptr<JjgsInfo> JjgsInfo::deepcopy() const {
    auto copy = std::make_shared<JjgsInfo>();
    copy->jjgsdm = describe(jjgsdm);
    copy->jjgsmc = describe(jjgsmc);
    copy->jjgsdesc = describe(jjgsdesc);
    // Numbers are assigned as they are; only the texts go through describe. A field added to the
    // class needs a line here too, or the copy keeps its default.
    copy->njjbs = njjbs;
    return copy;
}
void JjgsInfo::encodeFields(ArchiveCoder& c) const {
    c.encodeInt(njjbs, "JjgsInfonjjbs");
    c.encodeText(jjgsdm, "JjgsInfojjgsdm");
    c.encodeText(jjgsmc, "JjgsInfojjgsmc");
    c.encodeText(jjgsdesc, "JjgsInfojjgsdesc");
}
void JjgsInfo::decodeFields(const ArchiveCoder& c) {
    njjbs = c.decodeInt("JjgsInfonjjbs");
    jjgsdm = c.decodeText("JjgsInfojjgsdm");
    jjgsmc = c.decodeText("JjgsInfojjgsmc");
    jjgsdesc = c.decodeText("JjgsInfojjgsdesc");
}

std::shared_ptr<JjdmInfo> JjdmInfo::deepcopy() const {
    auto copy = std::make_shared<JjdmInfo>();
    copy->jjgsdm = describe(jjgsdm);
    copy->jjdm = describe(jjdm);
    copy->jjmc = describe(jjmc);
    copy->jjjyzt = describe(jjjyzt);
    copy->njjbs = njjbs;
    copy->zdcyfe = zdcyfe;
    copy->zgshfe = zgshfe;
    copy->jjjz = jjjz;
    copy->grzdsgje = grzdsgje;
    copy->frzdsgje = frzdsgje;
    copy->njjjyzt = njjjyzt;
    return copy;
}
// The separators are fixed, so code 000001, name X and state Y give "000001 X(Y)", and an absent
// part still leaves the space and the brackets in place.
std::string JjdmInfo::GetJjDescribe() const { return describe(jjdm) + " " + describe(jjmc) + "(" + describe(jjjyzt) + ")"; }
std::string JjdmInfo::GetJjDescribe2() const { return describe(jjdm) + " " + describe(jjmc); }
void JjdmInfo::encodeFields(ArchiveCoder& c) const {
    c.encodeInt(njjbs, "JjdmInfonjjbs");
    c.encodeFloat(zdcyfe, "JjdmInfozdcyfe");
    // This amount is a double, unlike the float fields around it; decodeFields reads it with
    // decodeDouble to keep the precision.
    c.encodeDouble(zgshfe, "JjdmInfozgshfe");
    c.encodeFloat(jjjz, "JjdmInfojjjz");
    c.encodeFloat(grzdsgje, "JjdmInfogrzdsgje");
    c.encodeFloat(frzdsgje, "JjdmInfofrzdsgje");
    c.encodeInt(njjjyzt, "JjdmInfonjjjyzt");
    c.encodeText(jjgsdm, "JjdmInfojjgsdm");
    c.encodeText(jjdm, "JjdmInfojjdm");
    c.encodeText(jjmc, "JjdmInfojjmc");
    c.encodeText(jjjyzt, "JjdmInfojjjyzt");
}
// Fields are found by key, not by position, so the order here need not follow encodeFields.
// Reading into a used record overwrites every field, with zero or absent where the key is missing.
void JjdmInfo::decodeFields(const ArchiveCoder& c) {
    njjbs = c.decodeInt("JjdmInfonjjbs");
    zdcyfe = c.decodeFloat("JjdmInfozdcyfe");
    zgshfe = c.decodeDouble("JjdmInfozgshfe");
    jjjz = c.decodeFloat("JjdmInfojjjz");
    grzdsgje = c.decodeFloat("JjdmInfogrzdsgje");
    frzdsgje = c.decodeFloat("JjdmInfofrzdsgje");
    njjjyzt = c.decodeInt("JjdmInfonjjjyzt");
    jjgsdm = c.decodeText("JjdmInfojjgsdm");
    jjdm = c.decodeText("JjdmInfojjdm");
    jjmc = c.decodeText("JjdmInfojjmc");
    jjjyzt = c.decodeText("JjdmInfojjjyzt");
}

namespace {
// Gives null alike for a dictionary not yet built, an absent code and an unknown code, so callers
// can't tell these cases apart. The result shares ownership, so a record already fetched outlives
// releasejjinfos.
std::shared_ptr<JjdmInfo> find(const MapRef<JjdmInfo>& dict, const Text& code) {
    if (!dict || !code) return nullptr;
    auto it = dict->find(*code);
    return it == dict->end() ? nullptr : it->second;
}
}  // namespace

std::shared_ptr<JjdmInfo> JjInfo::GetJjdmInfo(const Text& code) const { return find(jjdmdict, code); }
// An unknown code comes back unchanged and an absent one as "", so the result can be shown without
// a check.
std::string JjInfo::GetJJDescribe(const Text& code) const {
    auto record = GetJjdmInfo(code);
    return record ? record->GetJjDescribe2() : code.value_or("");
}
// Searches only the dictionary of fixed-term products; a code held just in jjdmdict is not found
// here, nor the other way round.
std::shared_ptr<JjdmInfo> JjInfo::GetLcdqdmInfo(const Text& code) const { return find(lcdqdict, code); }
std::string JjInfo::GetLcdqDescribe(const Text& code) const {
    auto record = GetLcdqdmInfo(code);
    return record ? record->GetJjDescribe2() : code.value_or("");
}

void JjInfo::releasejjinfos() {
    strjjzhztbz.reset();
    jjdmdict.reset();
    jjzhdict.reset();
    lcdqdict.reset();
    jjsgdminfo.reset();
    jjrgdminfo.reset();
    lcdqdminfo.reset();
    jjzhinfo.reset();
    jjdminfo.reset();
    jjgsinfo.reset();
    nksgjjnum = njjnum = nkrgjjnum = 0;
    nlcdqnum = 0;
}

void JjInfo::encodeFields(ArchiveCoder& c) const {
    c.encodeDate(savedate, "JjInfosavedate");
    c.encodeList(jjgsinfo, "JjInfojjgsinfo");
    c.encodeList(jjzhinfo, "JjInfojjzhinfo");
    c.encodeList(jjdminfo, "JjInfojjdminfo");
    c.encodeList(lcdqdminfo, "JjInfolcdqdminfo");
}
// Replaces the four lists and the date but leaves dictionaries, sub-lists and counters as they
// were. In a container already in use these still refer to the former records until they are
// filled again.
void JjInfo::decodeFields(const ArchiveCoder& c) {
    savedate = c.decodeDate("JjInfosavedate");
    jjgsinfo = c.decodeList<JjgsInfo>("JjInfojjgsinfo");
    jjzhinfo = c.decodeList<JjZhInfo>("JjInfojjzhinfo");
    jjdminfo = c.decodeList<JjdmInfo>("JjInfojjdminfo");
    lcdqdminfo = c.decodeList<JjdmInfo>("JjInfolcdqdminfo");
}
