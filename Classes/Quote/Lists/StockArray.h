#pragma once
// The watch list's code store: the user's securities, in the user's order, each once, as entry
// strings (market number and code), kept in a keyed archive "<name>.rtf" in the documents folder.
//
// Entry form: markets 0 to 2 are joined directly ("1999999"), higher markets with "#" ("27#HSI").
// Reading an entry back: with "#", the number before the first "#" and the text after it; without,
// the first character as the market and the rest as the code. The market is cut to 16 bits.
//
// Entries that cannot name a security (no code, a market that is not a number, a negative market)
// are refused when added and dropped when a file is read; the dropped ones are reported on the
// application log and kept in `rejected()`. A file that cannot be decoded at all is moved aside to
// "<name>.rtf.damaged" before the list is seeded, so nothing the user had is overwritten.
//
// Main thread; the mutex only guards the changes and the save, as every caller is on the main
// thread anyway.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class StockArray {
public:
    // The watch list's file name.
    static constexpr const char* kWatchListName = "VAD";

    // init: an empty list with no seeding switches.
    StockArray() = default;
    // initWithTag:ShowGG:ShowQH: the switches that seed an empty list.
    StockArray(int32_t showAB, int32_t showGG, int32_t showQH) : showAB(showAB), showGG(showGG), showQH(showQH) {}

    // The entry string of a security; nothing for a negative market.
    static std::optional<std::string> entryFor(const std::string& code, int32_t market);
    // An entry read back into market and code; nothing for an entry that names no security.
    static std::optional<std::pair<int16_t, std::string>> readEntry(const std::string& entry);

    // addStockCode:MarketID: — NO for a negative market, an empty code or an entry already held.
    bool addStockCode(const std::string& code, int16_t market);
    // addStockCode: — an entry string, re-formed by the entry rule.
    bool addStockCode(const std::string& entry);
    // deleteObject:MarketID: / deleteObject: / deleteObjectWithIndex:
    bool deleteObject(const std::string& code, int16_t market);
    bool deleteObject(const std::string& entry);
    bool deleteObjectWithIndex(int32_t index);
    // setObjectFrom:To: — moves an entry so that it ends at `to`; NO for equal or bad indexes.
    bool setObjectFrom(int32_t from, int32_t to);
    // stockInArray:StockCode: — loads "VAD" first when the list is empty.
    bool stockInArray(int32_t market, const std::string& code);
    // isCludeinArray:MarketID:
    bool isCludeinArray(const std::string& code, int16_t market) const;
    // initArray: — replaces the list by the entries (duplicates and damaged entries dropped).
    bool initArray(const std::vector<std::string>& entries);

    // readData:onlyggflag: — loads "<name>.rtf"; an empty, missing or undecodable file seeds the
    // list and saves it as "VAD". Returns the stored entries (nothing when there was no list).
    std::optional<std::vector<std::string>> readData(const std::string& name, bool onlyggflag);
    // saveData: — atomic; false when the file could not be written.
    bool saveData(const std::string& name);
    bool removeFileWithPath(const std::string& name);
    void removeallStocks();

    // All entries joined without separator.
    std::string getStockCodeString() const;
    // YES when the list holds at least one entry (the callers are written against this reading).
    bool isEmpty() const { return !m_entries.empty(); }

    const std::vector<std::string>& stockCodeArray() const { return m_entries; }
    int32_t count() const { return static_cast<int32_t>(m_entries.size()); }
    // Entries dropped by the last read or initArray.
    const std::vector<std::string>& rejected() const { return m_rejected; }
    // "<documents>/<name>.rtf"
    static std::string pathFor(const std::string& name);

    int32_t nCount = 0;
    bool bIsEmpty = true;
    int32_t showAB = 0, showGG = 0, showQH = 0;

private:
    void refreshCounts() {
        nCount = count();
        bIsEmpty = m_entries.empty();
    }
    void seed(bool onlyggflag);
    bool take(const std::string& entry);

    std::vector<std::string> m_entries;
    std::unordered_set<std::string> m_held;
    std::vector<std::string> m_rejected;
    std::mutex m_lock;
};
