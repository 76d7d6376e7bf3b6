/*
 * Loads the trading sessions of each market, converts their clock times to minutes after midnight
 * and answers how closely a session row fits a product code. The bundled file and the broker's
 * copy both go through `loadFromPath`, which replaces the whole table, so the file loaded last is
 * the one in force.
 */
#include "Classes/Model/Tables/Timecfg.h"

#include "Classes/Model/IgnoredParts.h"
#include "Classes/Model/ModelPaths.h"
#include "Classes/Model/Tables/TextFile.h"

std::shared_ptr<Timecfgmx> Timecfgmx::deepcopy() const {
    auto copy = std::make_shared<Timecfgmx>(*this);
    copy->pzdm = model::describe(pzdm);
    // The copied object would otherwise share its time list with the original, and a change to one
    // would show in both.
    copy->timeArray = timeArray ? std::make_shared<std::vector<std::string>>(*timeArray) : nullptr;
    return copy;
}

int32_t Timecfgmx::GetSameIndex(const std::string& code) const {
    if (!pzdm || *pzdm == "(null)") return 0;
    // Text from the first "?" on is ignored: "IF?" gives the prefix "IF", so "IF2406" scores 2 and
    // "IC2406" scores -1. A higher score is a closer fit, and 0 still counts as a fit.
    std::string prefix = pzdm->substr(0, pzdm->find('?'));
    if (prefix.empty()) return 0;
    if (code.size() < prefix.size() || code.compare(0, prefix.size(), prefix) != 0) return -1;
    return static_cast<int32_t>(prefix.size());
}

void Timecfgmx::encodeFields(ArchiveCoder& c) const {
    c.encodeInt(theSetcode, "TimecfgmxtheSetcode");
    c.encodeText(pzdm, "Timecfgmxpzdm");
    c.encodeInt(secNum, "TimecfgmxsecNum");
    c.encodeInt(allMinNum, "TimecfgmxallMinNum");
    c.encodeTextList(timeArray, "TimecfgmxtimeArray");
}
void Timecfgmx::decodeFields(const ArchiveCoder& c) {
    theSetcode = c.decodeInt("TimecfgmxtheSetcode");
    pzdm = c.decodeText("Timecfgmxpzdm");
    secNum = static_cast<int16_t>(c.decodeInt("TimecfgmxsecNum"));
    allMinNum = static_cast<int16_t>(c.decodeInt("TimecfgmxallMinNum"));
    timeArray = c.decodeTextList("TimecfgmxtimeArray");
}

namespace {

// "930" -> 570; nothing for a time that is not HHMM.
std::optional<int> minutesOf(const std::string& hhmm) {
    // With one to four digits guaranteed, `std::stoi` below can neither throw nor overflow.
    if (hhmm.empty() || hhmm.size() > 4) return std::nullopt;
    for (char ch : hhmm)
        if (ch < '0' || ch > '9') return std::nullopt;
    int value = std::stoi(hhmm);
    int hour = value / 100, minute = value % 100;
    // Hour 24 is let through so that a session can end at midnight: "2400" gives 1440. "1260" is
    // refused for its minute 60.
    if (hour > 24 || minute > 59) return std::nullopt;
    return hour * 60 + minute;
}

}  // namespace

bool timecfgInfo::loadTimeCfgFromFile() {
    auto path = model::bundleResource("timecfg", "ini");
    return path && loadFromPath(*path);
}

bool timecfgInfo::updateTimeCfgFromFile(const std::string& qsjc) {
    return loadFromPath(model::homeDirectory() + "/Library/Caches/dazoved/" + model::safeFileName(qsjc) +
                        "/T0002/iPadpatch/timecfg.ini");
}

bool timecfgInfo::loadFromPath(const std::string& path) {
    auto lines = model::readLines(path);
    if (!lines) return false;
    auto list = makeList<Timecfgmx>();
    model::IgnoredParts ignored(path, "session line");
    for (const auto& line : *lines) {
        auto f = model::splitFields(line, ',');
        if (f.empty() || f[0].empty() || f[0][0] == ';') continue;
        std::size_t hash = f[0].find('#');
        // Six fields carry one open and close pair, and each further pair adds two, so a line with
        // a half pair is rejected.
        bool ok = f.size() >= 6 && (f.size() - 6) % 2 == 0 && f.size() <= 14 && hash != std::string::npos &&
                  !f[1].empty();
        std::vector<int> bounds;
        if (ok) {
            // An unreadable time is kept as -1, which no valid time can give, and the check below
            // then rejects the whole line.
            for (std::size_t i : {2u, 3u}) bounds.push_back(minutesOf(f[i]).value_or(-1));
            for (std::size_t i = 6; i < f.size(); ++i) bounds.push_back(minutesOf(f[i]).value_or(-1));
            for (int b : bounds) ok = ok && b >= 0;
        }
        if (!ok) {
            ignored.note(line);
            continue;
        }
        auto row = std::make_shared<Timecfgmx>();
        row->theSetcode = model::intValue(f[0].substr(hash + 1));
        row->pzdm = f[1];
        row->secNum = static_cast<int16_t>(model::intValue(f[4]));
        row->allMinNum = static_cast<int16_t>(model::intValue(f[5]));
        row->timeArray = std::make_shared<std::vector<std::string>>();
        for (std::size_t i = 0; i < 8; ++i)
            row->timeArray->push_back(std::to_string(bounds[std::min(i, bounds.size() - 1)]));
        list->push_back(std::move(row));
    }
    timecfgs = list;
    return true;
}

void timecfgInfo::encodeFields(ArchiveCoder& c) const { c.encodeList(timecfgs, "timecfgInfotimecfgs"); }
void timecfgInfo::decodeFields(const ArchiveCoder& c) { timecfgs = c.decodeList<Timecfgmx>("timecfgInfotimecfgs"); }
