/*
 * Reads the table of security classes from a comma-separated text file and moves it to and from
 * the archive. The broker's name is turned into a path, the file is split into lines and fields,
 * and each usable line becomes one row. The new list is built aside and replaces the old one only
 * after the file has been read.
 */
#include "Classes/Model/Tables/ScInfo.h"

#include <sstream>

#include "Classes/Model/IgnoredParts.h"
#include "Classes/Model/ModelPaths.h"
#include "Classes/Model/Tables/TextFile.h"

std::shared_ptr<ScStrucInfo> ScStrucInfo::deepcopy() const {
    auto copy = std::make_shared<ScStrucInfo>(*this);
    copy->zqdm = model::describe(zqdm);
    return copy;
}
// These keys must stay the same as those in `decodeFields`; a key changed on one side only would
// no longer find its stored value.
void ScStrucInfo::encodeFields(ArchiveCoder& c) const {
    c.encodeInt(setcode, "ScStrucInfosetcode");
    c.encodeText(zqdm, "ScStrucInfozqdm");
    c.encodeInt(nzhlb, "ScStrucInfonzhlb");
    c.encodeInt(nxsflag, "ScStrucInfonxsflag");
    c.encodeInt(ngzbz, "ScStrucInfongzbz");
}
void ScStrucInfo::decodeFields(const ArchiveCoder& c) {
    setcode = c.decodeInt("ScStrucInfosetcode");
    zqdm = c.decodeText("ScStrucInfozqdm");
    nzhlb = c.decodeInt("ScStrucInfonzhlb");
    nxsflag = c.decodeInt("ScStrucInfonxsflag");
    ngzbz = c.decodeInt("ScStrucInfongzbz");
}

void ScInfo::releasescinfos() {
    // Only the rows go; the list object stays, and a list that is absent remains absent.
    if (m_scinfos) m_scinfos->clear();
}

bool ScInfo::loadScInfos(const std::string& qsjc) {
    return loadScInfosFromPath(model::homeDirectory() + "/Library/Caches/dazoved/" + model::safeFileName(qsjc) +
                               "/T0002/iPadpatch/scinfo2.ini");
}

bool ScInfo::loadScInfosFromPath(const std::string& path) {
    auto lines = model::readLines(path);
    if (!lines) return false;
    auto list = makeList<ScStrucInfo>();
    model::IgnoredParts ignored(path, "class line");
    for (const auto& line : *lines) {
        auto fields = model::splitFields(line, ',');
        // A line with an empty first field, such as ",00,1", is dropped here without being noted
        // as ignored.
        if (fields.empty() || fields[0].empty() || fields[0][0] == ';') continue;
        if (fields.size() < 3 || fields[1].empty()) {
            ignored.note(line);
            continue;
        }
        auto row = std::make_shared<ScStrucInfo>();
        row->setcode = model::intValue(fields[0]);
        row->zqdm = fields[1];
        row->nzhlb = model::intValue(fields[2]);
        // The defaults stand in for a missing field, not for an empty one: "0,00,1" gets 2
        // decimals and bond kind -1, while "0,00,1,," passes two empty texts to `intValue`.
        row->nxsflag = fields.size() > 3 ? model::intValue(fields[3]) : 2;
        row->ngzbz = fields.size() > 4 ? model::intValue(fields[4]) : -1;
        list->push_back(std::move(row));
    }
    m_scinfos = list;
    m_bHasSCStruc = !list->empty();
    return true;
}

void ScInfo::encodeFields(ArchiveCoder& c) const {
    c.encodeList(m_scinfos, "ScInfom_scinfos");
    c.encodeBool(m_bHasSCStruc, "ScInfom_bHasSCStruc");
    c.encodeDate(savedate, "ScInfosavedate");
}
void ScInfo::decodeFields(const ArchiveCoder& c) {
    m_scinfos = c.decodeList<ScStrucInfo>("ScInfom_scinfos");
    m_bHasSCStruc = c.decodeBool("ScInfom_bHasSCStruc");
    savedate = c.decodeDate("ScInfosavedate");
}
