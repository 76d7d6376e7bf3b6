/*
 * Classifies securities by set code and code text, and maps GBK characters through a table read
 * from a file. GetMarketDesc is the centre: set codes 0 and 1 go through prefix rules, higher ones
 * through g_marketNames, whose entries are null until InitMarketNames has run. The share tests
 * compare its answer by text, while the index tests look at the set code and code directly.
 * JTFTEntry answers 0 until LoadJTFTDict has installed its table.
 */
#include "SessionManager/SessionMgrBridge/MarketTables.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace market_tables {
namespace {

constexpr MarketName kMarketNames[] = {
    {4, "郑州期权"},      {5, "大连期权"},     {6, "上海期权"},       {7, "中金所期权"},   {8, "上证期权"},
    {9, "深证期权"},      {10, "基准外汇"},    {11, "交叉外汇"},      {12, "全球指数"},    {13, "国际贵金属"},
    {14, "伦敦金属"},     {15, "伦敦石油"},    {16, "纽约商品"},      {17, "纽约石油"},    {18, "芝加哥谷"},
    {19, "东京工业品"},   {20, "纽约期货"},    {22, "香港债券"},      {23, "香港股指期货"}, {24, "香港金融期货"},
    {25, "香港股票期货"}, {26, "香港期权"},    {27, "香港指数"},      {28, "郑州商品"},    {29, "大连商品"},
    {30, "上海商品"},     {31, "香港主板"},    {32, "香港权证"},      {33, "开放式基金"},  {34, "货币型基金"},
    {35, "券商理财产品"}, {36, "券商货币产品"}, {37, "全球指数"},     {38, "宏观指标"},    {39, "马来期货"},
    {40, "中国概念股"},   {41, "美股知名公司"}, {42, "商品指数"},     {43, "B股转H股"},    {44, "股转系统"},
    {45, "OTC品种"},      {46, "上海黄金"},    {47, "中金所期货"},    {48, "香港创业板"},  {49, "香港基金"},
    {50, "渤海商品"},     {51, "大宗品种"},    {52, "大宗品种"},      {53, "大宗连续"},    {54, "国债预发行"},
    {55, "上海黄金"},     {56, "私募基金"},    {57, "券商理财产品"},  {58, "券商货币产品"}, {59, "私募基金"},
    {60, "主力期货合约"}, {61, "套利品种"},    {62, "中证指数"},      {63, "期权产品"},    {64, "期权产品"},
    {70, "扩展板块指数"}, {71, "港股通品种"},  {74, "美国股票"},      {76, "齐鲁商品"},
};

// Indexed by set code. Entries without a row in kMarketNames, such as 2, 3 or 21, stay null.
std::array<std::atomic<const char*>, 256> g_marketNames{};

// A code begins with the prefix when it is at least as long and its first characters equal it; a
// code shorter than the prefix never does.
bool Begins(const char* code, std::string_view prefix) {
    const std::string_view c = code ? code : "";
    return c.size() >= prefix.size() && c.compare(0, prefix.size(), prefix) == 0;
}

bool BeginsAny(const char* code, std::initializer_list<std::string_view> prefixes) {
    for (std::string_view p : prefixes)
        if (Begins(code, p)) return true;
    return false;
}

// The leading decimal number outside 1000..989999 (as unsigned arithmetic on the value less 1000).
bool OutsideShareRange(const char* code) {
    // Text without a leading number gives 0 and so counts as outside.
    const long value = std::strtol(code ? code : "", nullptr, 10);
    // One comparison covers both ends: 999 becomes -1, which wraps to a huge unsigned value, and
    // 990000 becomes 989000, so both are outside; 1000 gives 0 and 989999 gives 988999, so both
    // are inside.
    return static_cast<unsigned long>(value - 1000) > 988999UL;
}

// The first match wins, so order matters. "880001" lies inside the number range and needs its
// prefix test first; "000001" (1) and "999999" are outside it and become indices before the "9"
// test can claim the latter as a B share.
const char* ShanghaiDesc(const char* code) {
    if (Begins(code, "880")) return "板块指数";
    if (OutsideShareRange(code)) return "上海指数";
    if (Begins(code, "6")) return "上海A股";
    if (Begins(code, "9")) return "上海B股";
    if (Begins(code, "58")) return "上海权证";
    if (BeginsAny(code, {"50", "51"})) return "上海基金";
    if (BeginsAny(code, {"01", "02", "1", "20"})) return "上海债券";
    return "上海其它";
}

const char* ShenzhenDesc(const char* code) {
    if (Begins(code, "39")) return "深圳指数";
    if (BeginsAny(code, {"4", "8"})) return "股转系统";
    if (Begins(code, "30")) return "创业板";
    // Must come before the "00" test, which would otherwise take "002001" as a main-board A share.
    if (BeginsAny(code, {"002", "003", "004"})) return "中小板";
    if (Begins(code, "00")) return "深圳A股";
    if (Begins(code, "2")) return "深圳B股";
    if (Begins(code, "03")) return "深圳权证";
    if (BeginsAny(code, {"15", "16", "17", "18"})) return "深圳基金";
    if (BeginsAny(code, {"10", "11", "12", "13", "14"})) return "深圳债券";
    return "深圳其它";
}

// Compares the characters, not the pointers. The names listed by the callers must therefore stay
// identical to the literals in ShanghaiDesc and ShenzhenDesc; a name changed in one place alone
// makes the share tests answer false.
bool DescIs(int setCode, const char* code, std::initializer_list<std::string_view> names) {
    const char* desc = GetMarketDesc(setCode, code);
    if (!desc) return false;
    for (std::string_view n : names)
        if (n == desc) return true;
    return false;
}

// The traditional-character table: 65,535 entries (0xFFFF has none), made on first load.
std::unique_ptr<uint16_t[]> g_jtft;
std::atomic<bool> g_jtftLoaded{false};

}  // namespace

std::basic_string_view<MarketName> MarketNameRows() { return {kMarketNames, std::size(kMarketNames)}; }

void InitMarketNames() {
    for (const MarketName& row : kMarketNames) g_marketNames[static_cast<size_t>(row.setCode)].store(row.name);
}

const char* GetMarketDesc(int setCode, const char* code) {
    if (setCode == 1) return ShanghaiDesc(code);
    if (setCode == 0) return ShenzhenDesc(code);
    if (setCode < 0) return "";
    // Keeps the index within the 256 entries; 255 is the last set code looked up.
    if (setCode >= static_cast<int>(g_marketNames.size())) return nullptr;
    return g_marketNames[static_cast<size_t>(setCode)].load();
}

// Repeats the index conditions of ShenzhenDesc and ShanghaiDesc, so a change to those rules has to
// be made here too.
bool IsABIndexCode(int setCode, const char* code) {
    if (setCode == 0) return Begins(code, "39");
    if (setCode == 1) return Begins(code, "880") || OutsideShareRange(code);
    return false;
}

bool IsGzIndexCode(int setCode, const char* code) { return setCode == 44 && Begins(code, "899"); }

bool IsIndexCode(int setCode, const char* code) {
    if (IsABIndexCode(setCode, code) || IsGzIndexCode(setCode, code)) return true;
    // These set codes hold indices throughout, so the code text is not consulted.
    return setCode == 12 || setCode == 27 || setCode == 37 || setCode == 42 || setCode == 70;
}

bool IsAShareCode(int setCode, const char* code) {
    return DescIs(setCode, code, {"深圳A股", "上海A股", "创业板", "中小板"});
}

bool IsBShareCode(int setCode, const char* code) { return DescIs(setCode, code, {"深圳B股", "上海B股"}); }

void LoadJTFTDict(const std::string& path) {
    // The flag is claimed before the file is opened, so one caller at most does the loading.
    if (g_jtftLoaded.exchange(true)) return;
    // Zero-filled, and zero means no entry. A file that cannot be opened still installs this empty
    // table.
    auto table = std::make_unique<uint16_t[]>(0xFFFF);
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char line[8];
        while (std::fgets(line, sizeof line, file)) {
            size_t n = std::strlen(line);
            const bool ended = n > 0 && line[n - 1] == '\n';
            if (ended) line[--n] = 0;
            // A line longer than the buffer: the rest of it is skipped, not read as a new line.
            if (!ended && !std::feof(file))
                for (int c = std::fgetc(file); c != EOF && c != '\n'; c = std::fgetc(file)) {}
            // The newline is no longer counted in n, so a line of just the four code bytes is
            // skipped; a fifth byte, such as a carriage return, is needed.
            if (n < 5) continue;
            const auto* b = reinterpret_cast<const uint8_t*>(line);
            // Bytes 3 and 4 are the simplified code looked up, bytes 1 and 2 the traditional one
            // stored: B0 A1 B0 A2 puts 0xB0A1 at index 0xB0A2. None of them can be zero, since
            // strlen counted past them, so a stored value never looks like a free slot.
            const unsigned key = b[2] * 256u + b[3];
            const uint16_t value = static_cast<uint16_t>(b[0] * 256u + b[1]);
            // The table ends at index 0xFFFE.
            if (key >= 0xFFFF) continue;
            if (table[key] != 0) {
                std::printf("有冲突:%.4s\n", line);
                std::fflush(stdout);
                continue;
            }
            table[key] = value;
        }
        std::fclose(file);
    }
    g_jtft = std::move(table);
}

uint16_t JTFTEntry(uint16_t gbkCode) {
    if (!g_jtft || gbkCode == 0xFFFF) return 0;
    return g_jtft[gbkCode];
}

void ResetJTFTDictForTesting() {
    g_jtft.reset();
    g_jtftLoaded = false;
}

}  // namespace market_tables
