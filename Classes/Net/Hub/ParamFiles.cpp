// Reading the code-to-name list and the indicator parameters from their files, for when the
// keyed-archive cache holds no copy.

#include "Classes/Net/Hub/ParamFiles.h"

#include <string>
#include <vector>

#include "Classes/Model/IgnoredParts.h"
#include "Classes/Model/ModelArchive.h"
#include "Classes/Model/ModelPaths.h"
#include "Classes/Model/Tables/TextFile.h"
#include "Classes/Model/Tables/XmlAttr.h"
#include "Classes/Net/Hub/EGetData.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/XMLDocument.h"

namespace quote {

namespace {

// Returns a view into the caller's text, so nothing is copied and the text must outlive the
// result. For " a,b\r" the first kept index is 1 and the last is 3, giving length 3 and "a,b".
std::string_view trimmed(std::string_view s) {
    constexpr std::string_view kBlank = " \t\r\n";
    const size_t first = s.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kBlank) - first + 1);
}

// Splits at each comma with no quoting, and keeps empty fields so that positions stay fixed:
// "a,,c" gives three fields, and an empty line gives one empty field. The views point into `line`.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return fields;
        start = comma + 1;
    }
}

}  // namespace

std::shared_ptr<Scxxmx> scxxRowFromLine(std::string_view line) {
    // Trimming the whole line first keeps a trailing carriage return out of the last field; blanks
    // around inner commas stay. A blank line becomes a single empty field and so fails the count
    // below.
    const auto fields = fieldsOf(trimmed(line));
    if (fields.size() < 3) return nullptr;
    auto row = std::make_shared<Scxxmx>();
    row->hyjc = std::string(fields[0]);
    row->hyname = std::string(fields[1]);
    row->scjc = std::string(fields[2]);
    // Index 3 is skipped. Each date is read only if its column exists, so a line of three fields
    // is still a valid row.
    if (fields.size() > 4) row->hyDate = static_cast<int16_t>(model::intValue(fields[4]));
    if (fields.size() > 5) row->jgDate = static_cast<uint32_t>(model::intValue(fields[5]));
    return row;
}

}  // namespace quote

namespace {

std::string brokerPatchFile(const ClientInfo* info, const char* name) {
    // The folder name falls back to "QOR" when any link in the chain to the broker name is null.
    // The broker name passes through safeFileName because it becomes a path component; `name` is
    // appended as given.
    const std::string qsjc = info && info->caches && info->caches->m_qsjc ? *info->caches->m_qsjc : "QOR";
    return model::homeDirectory() + "/Library/Caches/dazoved/" + model::safeFileName(qsjc) + "/T0002/iPadpatch/" +
           name;
}

}  // namespace

bool EGetData::loadScxxFromFile() {
    if (!clientinfos) return false;
    const std::string path = brokerPatchFile(clientinfos.get(), "code2name.ini");
    if (!clientinfos->scxxs) clientinfos->scxxs = std::make_shared<ScxxInfo>();
    ScxxInfo& info = *clientinfos->scxxs;
    // The old rows go before the file is read, so when it cannot be read the caller gets false
    // together with a fresh list, not the previous one.
    info.releasescmxs();
    info.scmxs = makeList<Scxxmx>();
    // Lines are read whole, however long; a line that is not GB18030 is skipped.
    auto lines = model::readLines(path);
    if (!lines) return false;
    model::IgnoredParts ignored(path, "line that is not GB18030");
    size_t lineNo = 0;
    for (const auto& raw : *lines) {
        // Counted before the blank check, so the noted number is the position among all lines
        // read, blank ones included.
        ++lineNo;
        const std::string_view line = raw;
        if (line.find_first_not_of(" \t\r\n") == std::string_view::npos) continue;
        auto text = ns::decode(line, ns::Encoding::GB18030);
        if (!text) {
            ignored.note("line " + std::to_string(lineNo));
            continue;
        }
        // A line with fewer than three fields is dropped without a note. The row copies its
        // strings, so it does not depend on `text`, which ends with this iteration.
        if (auto row = quote::scxxRowFromLine(*text)) info.scmxs->push_back(std::move(row));
    }
    return true;
}

bool EGetData::loadZbxxFromFile() {
    if (!clientinfos) return false;
    const Text path = model::bundleResource("zbparam", "xml");
    if (!path) return false;
    auto doc = ns::XMLDocument::load(*path);
    if (!doc) return false;
    const auto items = doc->nodesForXPath("//Classification/ITEM");
    // Every failure return comes before the session's list is touched, so a missing, malformed or
    // empty file leaves the earlier parameters in place.
    if (items.empty()) return false;
    if (!clientinfos->zbxxs) clientinfos->zbxxs = std::make_shared<ZbxxInfo>();
    ZbxxInfo& info = *clientinfos->zbxxs;
    info.releaseZbxxs();
    info.zbmxs = makeList<Zbxxmx>(items.size());
    // Keeps the low 16 bits of the attribute, so 65537 would be stored as 1.
    auto low16 = [](const ns::XMLNode& node, const char* name) {
        return static_cast<int16_t>(GetAttrbuteIntValue(node, name));
    };
    for (const auto& item : items) {
        auto row = std::make_shared<Zbxxmx>();
        row->zbName = GetAttributeStringValue(item, "name");
        row->nzbType = low16(item, "index");
        // Current value and default start from the same attribute; the default keeps the file's
        // value if the current one is changed later.
        row->nParam1 = row->nDefault1 = low16(item, "param1");
        row->nParam2 = row->nDefault2 = low16(item, "param2");
        row->nParam3 = row->nDefault3 = low16(item, "param3");
        row->nParam4 = row->nDefault4 = low16(item, "param4");
        row->nMax1 = low16(item, "max1");
        row->nMax2 = low16(item, "max2");
        row->nMax3 = low16(item, "max3");
        row->nMax4 = low16(item, "max4");
        row->nMin1 = low16(item, "min1");
        row->nMin2 = low16(item, "min2");
        row->nMin3 = low16(item, "min3");
        row->nMin4 = low16(item, "min4");
        info.zbmxs->push_back(std::move(row));
    }
    return true;
}
