// The breed classifier: the published cases, and the fixed tables compared entry by entry with
// their source text (data/breed_tables.md, copied verbatim).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "SessionManager/QuoteServices/BreedClassifier.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "tests/SessionManager/QuoteServices/QuoteTestKit.h"

namespace {

namespace qm = qor::mobile;

// A missing file gives an empty string, which the table test checks first. Otherwise the patterns
// would match nothing and the loops over their matches would check nothing.
std::string SourceText() {
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/SessionManager/QuoteServices/data/breed_tables.md");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Takes the first place where the words occur and returns the text up to the line end, or up to
// the end of the text if no line end follows.
std::string LineStarting(const std::string& text, const std::string& start) {
    const size_t at = text.find(start);
    if (at == std::string::npos) return "";
    return text.substr(at, text.find('\n', at) - at);
}

// "4 to 9" or "22" as markets.
std::vector<int> Markets(const std::string& list) {
    std::vector<int> out;
    std::stringstream s(list);
    std::string item;
    while (std::getline(s, item, ',')) {
        int a = 0, b = 0;
        // The range form must be tried first, because the single form would also accept "4 to 9"
        // and read just the 4. An item that fits neither form is skipped.
        if (std::sscanf(item.c_str(), " %d to %d", &a, &b) == 2)
            for (int m = a; m <= b; ++m) out.push_back(m);
        else if (std::sscanf(item.c_str(), " %d", &a) == 1)
            out.push_back(a);
    }
    return out;
}

TEST(BreedClassifier, PublishedCases) {
    struct Case {
        int market;
        const char* code;
        const char* breed;
    };
    // Many codes occur under several markets because the market picks the rule: "000001" is AGG in
    // market 0, JYSZS in market 1 and NONE in market 2. With market -1 the code alone decides, and
    // its length counts: five digits give HKGG, four give ABOTHER.
    const Case cases[] = {
        {0, "159915", "JYSJJ"}, {0, "399001", "JYSZS"},  {0, "131810", "ZQHG"},   {0, "128001", "KZZ"},
        {0, "300750", "CYB"},   {0, "000001", "AGG"},    {0, "200011", "BGG"},    {0, "100213", "ZQOTHER"},
        {0, "080000", "ABOTHER"}, {1, "510300", "JYSJJ"}, {1, "588000", "ABOTHER"}, {1, "880301", "HYBKZS"},
        {1, "880501", "BKZS"},  {1, "000001", "JYSZS"},  {1, "204001", "ZQHG"},   {1, "113050", "KZZ"},
        {1, "688981", "KCB"},   {1, "600000", "AGG"},    {1, "900901", "BGG"},    {1, "019547", "ZQOTHER"},
        {-1, "00700", "HKGG"},  {-1, "600519", "AGG"},   {-1, "300750", "AGG"},   {-1, "200011", "BGG"},
        {-1, "900901", "BGG"},  {-1, "123456", "ABOTHER"}, {-1, "1234", "ABOTHER"}, {28, "RBL9", "QHZS"},
        {28, "RB2105", "MAINQH"}, {37, "899050", "SBZS"}, {37, "430001", "SIMPLE"}, {44, "NQ001", "SBZS"},
        {44, "430001", "SBGG"}, {2, "000001", "NONE"},   {-3, "x", "NONE"},       {103, "x", "NONE"},
    };
    for (const Case& c : cases) EXPECT_STREQ(qm::GetBreedType(c.market, c.code), c.breed) << c.market << " " << c.code;
    // A null code gives a null result, not "NONE", so callers that may pass null must check before
    // using the text.
    EXPECT_EQ(qm::GetBreedType(0, nullptr), nullptr);
    EXPECT_EQ(qm::GetBreedTypeStr(0, nullptr), nullptr);
    EXPECT_STREQ(qm::GetMarketAbbrev(3), "NONE");
    EXPECT_STREQ(qm::GetMarketAbbrev(21), "NONE");
    EXPECT_STREQ(qm::GetMarketAbbrev(74), "US");
    EXPECT_STREQ(qm::GetMarketAbbrev(103), "NONE");
    // 102 is the last market with a type. The next number and negative ones give 0.
    EXPECT_EQ(qm::GetBigMarketType(102, ""), 5);
    EXPECT_EQ(qm::GetBigMarketType(103, ""), 0);
    EXPECT_EQ(qm::GetBigMarketType(-1, ""), 0);
}

// Each table is checked in both directions: every entry found in the text must be answered by the
// function, and the table sizes must agree, so an extra entry in the code fails as well. Numbers
// beyond both ends are tried too.
TEST(BreedClassifier, TablesMatchTheirSourceText) {
    const std::string text = SourceText();
    ASSERT_FALSE(text.empty());

    // Markets classified by number alone: every "m = list: "BREED"." of the rule lines.
    std::map<int, std::string> byNumber;
    // A rule counts only if its quoted breed is followed by a period or an end, which leaves out
    // rules that go on with a condition. The pattern has to be a named object because the iterator
    // keeps a pointer to it.
    const std::regex rule(R"(m = ([-0-9, to]+): \"([A-Z]+)\"(\.|$))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), rule); it != std::sregex_iterator(); ++it)
        for (int m : Markets((*it)[1].str())) byNumber[m] = (*it)[2].str();
    EXPECT_EQ(byNumber.size(), qm::BreedByMarketTable().size());
    // The code "000000" is a filler: for these markets the number alone must settle the breed.
    for (const auto& [market, breed] : byNumber) EXPECT_STREQ(qm::GetBreedType(market, "000000"), breed.c_str()) << market;
    // Markets left out of the "NONE" check below although no plain rule lists them.
    const std::set<int> special = {0, 1, -1, 28, 29, 30, 47, 60, 37, 44};
    for (int m = -6; m <= 110; ++m)
        if (!byNumber.count(m) && !special.count(m)) {
            EXPECT_STREQ(qm::GetBreedType(m, "000000"), "NONE") << m;
        }

    // Major market types.
    std::string types = LineStarting(text, "Major market type table");
    // The marker is 16 characters long, so the text now starts at the first entry. The next line
    // cuts it before the closing sentence, whose numbers could otherwise pass for entries.
    types = types.substr(types.find("(market: type): ") + 16);
    types = types.substr(0, types.find(". Every"));
    std::map<int, int> byType;
    // Group 3 is filled only for a range. An entry "4 to 9: 2" would give type 2 to the six
    // markets 4 to 9, while "4: 2" would give it to market 4 alone.
    const std::regex typeEntry(R"((\d+)( to (\d+))?: (\d+))");
    for (auto it = std::sregex_iterator(types.begin(), types.end(), typeEntry); it != std::sregex_iterator(); ++it) {
        const int from = std::stoi((*it)[1].str()), to = (*it)[3].matched ? std::stoi((*it)[3].str()) : from;
        for (int m = from; m <= to; ++m) byType[m] = std::stoi((*it)[4].str());
    }
    EXPECT_EQ(byType.size(), qm::BigMarketTypeTable().size());
    // count() is asked before the map is indexed, as indexing a missing market would add it.
    for (int m = -2; m <= 104; ++m) EXPECT_EQ(qm::GetBigMarketType(m, ""), byType.count(m) ? byType[m] : 0) << m;

    // Abbreviations.
    const std::string abbrevs = LineStarting(text, "Market abbreviation table");
    std::map<int, std::string> byAbbrev;
    const std::regex abbrevEntry(R"((\d+) \"([A-Z]{2})\")");
    for (auto it = std::sregex_iterator(abbrevs.begin(), abbrevs.end(), abbrevEntry); it != std::sregex_iterator(); ++it)
        byAbbrev[std::stoi((*it)[1].str())] = (*it)[2].str();
    EXPECT_EQ(byAbbrev.size(), qm::MarketAbbrevTable().size());
    for (int m = -2; m <= 104; ++m)
        EXPECT_STREQ(qm::GetMarketAbbrev(m), byAbbrev.count(m) ? byAbbrev[m].c_str() : "NONE") << m;

    // Alias defaults, in entry order.
    const std::regex aliasRow(R"(\| (\d) \| \"([A-Z]+)\" \| \"([A-Z]+)\" \|)");
    // The loop checks nothing if the pattern finds no row, so the rows are counted and compared
    // with 6 afterwards.
    size_t rows = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), aliasRow); it != std::sregex_iterator(); ++it, ++rows) {
        // Rows are numbered from 1 in the text and from 0 in the table, so row 1 is compared with
        // entry 0.
        const auto& entry = qm::DefaultBreedTypeMap()[size_t(std::stoi((*it)[1].str()) - 1)];
        EXPECT_EQ(std::string(entry.code), (*it)[2].str());
        EXPECT_EQ(std::string(entry.alias), (*it)[3].str());
    }
    EXPECT_EQ(rows, 6u);
    // The two entries after the six aliases have an empty code.
    EXPECT_STREQ(qm::DefaultBreedTypeMap()[6].code, "");
    EXPECT_STREQ(qm::DefaultBreedTypeMap()[7].code, "");
}

TEST(BreedClassifier, AliasesSwitchOffFromTheBrokerFileAndComeBack) {
    quote_test::TempDir home;
    std::filesystem::create_directories(home.path() / "config");
    // A copy, so loading into it leaves the shared table alone.
    qm::BreedTypeMap table = qm::DefaultBreedTypeMap();
    qm::LoadBreedTypeMap(table, home.path().string());  // no file: every default stays
    EXPECT_STREQ(qm::BreedTypeMapLookup(table, "AGG"), "ABGG");
    EXPECT_STREQ(qm::BreedTypeMapLookup(table, ""), "");
    EXPECT_STREQ(qm::BreedTypeMapLookup(table, nullptr), "");
    // The whole code must match: a mere beginning of "AGG" finds nothing, and nothing found is an
    // empty text, not null.
    EXPECT_STREQ(qm::BreedTypeMapLookup(table, "AG"), "");

    const auto ini = home.path() / "config" / "breedtypemap.ini";
    // In this file 1 switches an alias off and 0 leaves it on. The temporary stream is closed at
    // the end of the statement, so the loader sees the whole file.
    std::ofstream(ini) << "[TYPE]\nAGG=1\nKZZ=0\n";
    // From here on the shared table is used, because GetBreedTypeStr takes no table and reads that
    // one.
    qm::LoadBreedTypeMap(qm::GetBreedTypeMap(), home.path().string());
    EXPECT_STREQ(qm::GetBreedTypeStr(0, "000001"), "AGG");
    EXPECT_STREQ(qm::GetBreedTypeStr(0, "128001"), "ABOTHER");
    // A breed without an alias is returned as it is.
    EXPECT_STREQ(qm::GetBreedTypeStr(71, "00700"), "HKGG");
    EXPECT_STREQ(qm::GetBreedTypeStr(1, "600000"), "AGG");
    // This code is CYB, whose alias is also ABGG. It still applies, since switching off AGG
    // touches only AGG's own entry.
    EXPECT_STREQ(qm::GetBreedTypeStr(0, "300750"), "ABGG");

    std::ofstream(ini, std::ios::trunc) << "[TYPE]\nAGG=0\n";
    // Loads into the table that already has AGG switched off, so the loader must be able to bring
    // an alias back and not only remove it.
    qm::LoadBreedTypeMap(qm::GetBreedTypeMap(), home.path().string());
    EXPECT_STREQ(qm::GetBreedTypeStr(0, "000001"), "ABGG");
}

}  // namespace

namespace {

TEST(BreedClassifier, BridgeQueriesAnswerFromTheTables) {
    // The table outlives a test, and the alias test changes it. Putting the defaults back makes
    // the answers independent of which tests ran before.
    qor::mobile::GetBreedTypeMap() = qor::mobile::DefaultBreedTypeMap();
    // A market without an abbreviation is still answered, with "NONE". Only an unknown query name,
    // as in the last check, gives a null result.
    EXPECT_EQ(SessionMgrBridge::BreedQuery("GETSCJC", 1, "")->stringValue(), "NONE");
    EXPECT_EQ(SessionMgrBridge::BreedQuery("GETSCJC", 74, "")->stringValue(), "US");
    EXPECT_EQ(SessionMgrBridge::BreedQuery("GETBIGSCTYPE", 102, "x")->intValue(), 5);
    EXPECT_EQ(SessionMgrBridge::BreedQuery("GETBREEDTYPESTR", 0, "000001")->stringValue(), "ABGG");
    EXPECT_FALSE(SessionMgrBridge::BreedQuery("GETOTHER", 0, "000001"));
}

}  // namespace
