/*
 * Keeps the list in two containers that must change together: a vector for the user's order and a
 * set of the same strings for quick membership tests. Adding passes through one entry format, so a
 * security has one spelling and duplicates are caught by comparing strings. Loading decodes the
 * file, replaces the list and drops bad entries, or seeds and saves a default list. Other changes
 * stay in memory until `saveData` is called.
 */
#include "Classes/Quote/Lists/StockArray.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "Classes/Model/ModelArchive.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/sys/PersonalFiles.h"

namespace {

// An empty range is not a number, so "#HSI", with nothing before the "#", is refused.
bool allDigits(const std::string& s, size_t from, size_t to) {
    if (from >= to) return false;
    return std::all_of(s.begin() + static_cast<std::ptrdiff_t>(from), s.begin() + static_cast<std::ptrdiff_t>(to),
                       [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// One digit can be split off again without a separator; "#" marks the end of longer numbers. An
// empty code is not refused here, so adding checks for it separately. The longest number with its
// "#" and terminator takes 12 of the 16 bytes.
std::optional<std::string> StockArray::entryFor(const std::string& code, int32_t market) {
    if (market < 0) return std::nullopt;
    char number[16];
    std::snprintf(number, sizeof number, market <= 2 ? "%d" : "%d#", market);
    return number + code;
}

std::optional<std::pair<int16_t, std::string>> StockArray::readEntry(const std::string& entry) {
    const size_t hash = entry.find('#');
    int32_t market = 0;
    std::string code;
    if (hash != std::string::npos) {
        // A market of more than five digits cannot be a 16-bit number; it is damage, not a market.
        if (!allDigits(entry, 0, hash) || hash > 5) return std::nullopt;
        // At most five digits get here, so the value is 99999 at most and the conversion cannot
        // overflow.
        market = std::stoi(entry.substr(0, hash));
        code = entry.substr(hash + 1);
    } else {
        if (!allDigits(entry, 0, 1)) return std::nullopt;
        market = entry[0] - '0';
        code = entry.substr(1);
    }
    // The cut can change the number: 70000 becomes 4464 and is accepted, while 40000 becomes
    // −25536 and is refused as negative.
    const auto cut = static_cast<int16_t>(market);
    if (cut < 0 || code.empty()) return std::nullopt;
    return std::make_pair(cut, std::move(code));
}

// The set decides whether the entry is new, and only then does the vector grow. It takes no lock
// itself; `addStockCode` holds it.
bool StockArray::take(const std::string& entry) {
    if (!m_held.insert(entry).second) return false;
    m_entries.push_back(entry);
    return true;
}

bool StockArray::addStockCode(const std::string& code, int16_t market) {
    const auto entry = entryFor(code, market);
    if (!entry || code.empty()) return false;
    std::lock_guard hold(m_lock);
    if (!take(*entry)) return false;
    nCount = count();
    bIsEmpty = false;
    return true;
}

// Parsing and re-forming brings an entry to its one stored spelling: "3600000" reads as market 3
// and is held as "3#600000". No lock is taken here, because the other overload takes it and the
// mutex is not recursive.
bool StockArray::addStockCode(const std::string& entry) {
    const auto read = readEntry(entry);
    if (!read) return false;
    return addStockCode(read->second, read->first);
}

bool StockArray::deleteObject(const std::string& code, int16_t market) {
    const auto entry = entryFor(code, market);
    return entry && deleteObject(*entry);
}

// Compares with the stored spelling exactly, so an entry held as "3#600000" is not found as
// "3600000".
bool StockArray::deleteObject(const std::string& entry) {
    const auto at = std::find(m_entries.begin(), m_entries.end(), entry);
    if (at == m_entries.end()) return false;
    return deleteObjectWithIndex(static_cast<int32_t>(at - m_entries.begin()));
}

bool StockArray::deleteObjectWithIndex(int32_t index) {
    if (index < 0 || index >= count()) return false;
    // The set goes first, as it needs the string that the next line removes from the vector.
    m_held.erase(m_entries[static_cast<size_t>(index)]);
    m_entries.erase(m_entries.begin() + index);
    refreshCounts();
    return true;
}

// `to` is the final position, counted after the removal. Moving 0 to 2 in A, B, C, D gives B, C, D
// and then B, C, A, D. The set needs no change, as the same entries remain.
bool StockArray::setObjectFrom(int32_t from, int32_t to) {
    if (from == to || from < 0 || to < 0 || from >= count() || to >= count()) return false;
    std::lock_guard hold(m_lock);
    std::string moved = std::move(m_entries[static_cast<size_t>(from)]);
    m_entries.erase(m_entries.begin() + from);
    m_entries.insert(m_entries.begin() + to, std::move(moved));
    return true;
}

// On an empty list this query can load the file and, if there is nothing to load, seed and write
// one. `isCludeinArray` only tests what is in memory.
bool StockArray::stockInArray(int32_t market, const std::string& code) {
    if (m_entries.empty()) readData(kWatchListName, false);
    const auto entry = entryFor(code, market);
    return entry && m_held.count(*entry) > 0;
}

bool StockArray::isCludeinArray(const std::string& code, int16_t market) const {
    if (m_entries.empty()) return false;
    const auto entry = entryFor(code, market);
    return entry && m_held.count(*entry) > 0;
}

// The list is emptied before `entries` is read, so the argument must not be this object's own
// `stockCodeArray()` or `rejected()`. Duplicates are skipped silently and do not count as
// rejected. The result is true even when entries were dropped.
bool StockArray::initArray(const std::vector<std::string>& entries) {
    removeallStocks();
    m_rejected.clear();
    for (const std::string& entry : entries) {
        if (!readEntry(entry)) {
            m_rejected.push_back(entry);
            continue;
        }
        addStockCode(entry);
    }
    if (!m_rejected.empty())
        model::logError("watch list: %zu damaged entries dropped (first \"%s\")", m_rejected.size(),
                        m_rejected.front().c_str());
    return true;
}

std::string StockArray::pathFor(const std::string& name) {
    return ns::searchPath(ns::Directory::Documents) + "/" + name + ".rtf";
}

// Returns what the file held, not what the list now holds: dropped and duplicate texts are still
// in the result, and a seeded list is not.
std::optional<std::vector<std::string>> StockArray::readData(const std::string& name, bool onlyggflag) {
    const std::string path = pathFor(name);
    std::optional<std::vector<std::string>> stored;
    std::vector<std::string> notText;
    struct stat st {};
    // A file of zero length counts as missing, so it is seeded over without being set aside as
    // damaged.
    const bool present = ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
    if (present) {
        const ns::Value root = ns::unarchiveObjectWithFile(path);
        if (const ns::ArrayRef array = root.array()) {
            stored.emplace();
            stored->reserve(array->count());
            for (const ns::Value& v : *array) {
                if (v.isString())
                    stored->push_back(v.stringValue());
                else
                    notText.push_back(v.description());
            }
        } else {
            // Keep what cannot be read for a person to look at, rather than seeding over it.
            const std::string aside = path + ".damaged";
            std::rename(path.c_str(), aside.c_str());
            model::logError("watch list %s is damaged; kept as %s and seeded anew", path.c_str(), aside.c_str());
        }
    }
    nCount = stored ? static_cast<int32_t>(stored->size()) : 0;
    // An array with nothing but non-text values is not seeded over; the list ends up empty and the
    // values go to `m_rejected`. They are added after `initArray`, which clears that list.
    if (stored && (!stored->empty() || !notText.empty())) {
        initArray(*stored);
        if (!notText.empty()) {
            model::logError("watch list: %zu entries that are not texts dropped", notText.size());
            m_rejected.insert(m_rejected.end(), notText.begin(), notText.end());
        }
    } else {
        seed(onlyggflag);
        saveData(kWatchListName);
    }
    return stored;
}

// With `onlyggflag` the three switches are ignored. Otherwise each non-zero switch adds its codes
// in this order, and with all three at 0 the list stays empty. Writing the file is left to the
// caller.
void StockArray::seed(bool onlyggflag) {
    removeallStocks();
    if (onlyggflag) {
        addStockCode("HSI", 27);
        addStockCode("GEM", 27);
        return;
    }
    if (showAB != 0) {
        addStockCode("999999", 1);
        addStockCode("399001", 0);
    }
    if (showGG != 0) {
        addStockCode("HSI", 27);
        addStockCode("GEM", 27);
    }
    if (showQH != 0) addStockCode("IF300", 47);
}

// Writes an array of strings, the form `readData` accepts. Rejected entries are not part of it, so
// saving over the file they came from removes them there. It takes the lock, so it must not be
// called while that is held.
bool StockArray::saveData(const std::string& name) {
    std::lock_guard hold(m_lock);
    auto array = ns::Array::make();
    for (const std::string& entry : m_entries) array->add(ns::Value(entry));
    // The list is the person's: written owner-only, whatever mode an older copy had.
    const std::string path = pathFor(name);
    const std::optional<std::string> bytes = ns::archivedData(ns::Value(array));
    // When archiving fails nothing is written, and the existing file stays as it was.
    if (bytes && ns::atomicWrite(path, *bytes, sys::personal::modeFor(path))) return true;
    model::logError("watch list %s could not be written", pathFor(name).c_str());
    return false;
}

// Leaves the list in memory alone, and returns false also when there was no file.
bool StockArray::removeFileWithPath(const std::string& name) { return std::remove(pathFor(name).c_str()) == 0; }

// Clears memory only; the stored file keeps its entries until the next save.
void StockArray::removeallStocks() {
    m_entries.clear();
    m_held.clear();
    refreshCounts();
}

// For "1999999" and "27#HSI" the result is "199999927#HSI", which cannot be split back into
// entries reliably.
std::string StockArray::getStockCodeString() const {
    std::string all;
    for (const std::string& entry : m_entries) all += entry;
    return all;
}
