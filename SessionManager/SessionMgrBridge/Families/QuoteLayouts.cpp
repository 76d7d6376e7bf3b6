/*
 * Byte layouts of the quote requests and answers, kept as tables for WriteFields, ReadFields and
 * ReadRecords to walk. A request row ties an offset and wire type to a dictionary key or a fixed
 * value; an answer row ties them to a box and a key. Offsets count from the base the walker is
 * given, which for list entries is the start of the record. Many fields are unaligned and follow
 * directly on the one before, so widening one means moving the later offsets and the numbers in
 * the exported layouts at the end.
 */
#include "SessionManager/SessionMgrBridge/Families/QuoteLayouts.h"

namespace quote_pairs {

namespace {

using W = Wire;
using T = Take;
using B = Box;

// ---- snapshots ----------------------------------------------------------------------------------

constexpr RequestField kHQInfoRequestFields[] = {
    {2, W::U16, 0, T::Int, "ZQSETCODE"},  {4, W::Utf8, 22, T::Text, "ZQCODE"},
    {26, W::U8, 0, T::Int, "HasHQinfo"},  {27, W::U8, 0, T::Int, "HasExtinfo"},
    {28, W::U8, 0, T::Int, "HasStatinfo"}, {29, W::U8, 0, T::Int, "HasCwinfo"},
    {31, W::U8, 0, T::Int, "Bspnum"},     {34, W::I32, 0, T::Int, "StatParam"},
};

// SubCode takes 11 bytes from 4, which puts ColType at the odd offset 15 and Startxh at 17. Bytes
// 25 to 43 have no row here.
constexpr RequestField kMultiHQRequestFields[] = {
    {2, W::U16, 0, T::Int, "SetDomain"}, {4, W::Utf8, 11, T::Text, "SubCode"}, {15, W::U16, 0, T::Int, "ColType"},
    {17, W::I32, 0, T::Int, "Startxh"},  {21, W::U16, 0, T::Int, "WantNum"},  {23, W::U16, 0, T::Int, "SortType"},
    {44, W::U8, 0, T::Int, "NoGGT"},
};

// Code fills 10 to 31 and Name 32 to 75. Either key is absent when its text is empty or does not
// decode, so readers must expect it to be missing.
constexpr AnswerField kHQInfoHeadFields[] = {
    {8, W::I16, 0, B::Short, "Setcode"},
    {10, W::Gbk, 22, B::TextIfAny, "Code"},
    {32, W::Gbk, 44, B::TextIfAny, "Name"},
    {76, W::I8, 0, B::Short, "XSFlag"},
};

// Four pairs of keys read the same bytes: the auction prices and volumes where a market has them.
constexpr AnswerField kQuoteBlockFields[] = {
    {0, W::I32, 0, B::Int, "HQDate"},      {4, W::I32, 0, B::Int, "HQTime"},       {8, W::I32, 0, B::Int, "ItemNum"},
    {12, W::F32, 0, B::Float, "Close"},    {16, W::F32, 0, B::Float, "Open"},      {20, W::F32, 0, B::Float, "Max"},
    {24, W::F32, 0, B::Float, "Min"},      {28, W::F32, 0, B::Float, "Now"},       {32, W::F32, 0, B::Float, "Lead"},
    {36, W::I32, 0, B::Int, "Volume"},     {40, W::F32, 0, B::Float, "Amount"},    {44, W::I32, 0, B::Int, "Inside"},
    {48, W::I32, 0, B::Int, "Outside"},    {52, W::U8, 0, B::Int, "InOutFlag"},    {82, W::I32, 0, B::Int, "CJBS"},
    {86, W::F32, 0, B::Float, "LB"},       {90, W::F32, 0, B::Float, "HSL"},       {94, W::F32, 0, B::Float, "Average"},
    {98, W::F32, 0, B::Float, "BuyAvp"},   {98, W::F32, 0, B::Float, "Cas_HintPx"},
    {102, W::F32, 0, B::Float, "SellAvp"}, {102, W::F32, 0, B::Float, "Cas_LowerPx"},
    {106, W::I32, 0, B::Int, "TotalBuyv"}, {106, W::F32, 0, B::Float, "Cas_UpperPx"},
    {110, W::I32, 0, B::Int, "TotalSellv"}, {110, W::F32, 0, B::Float, "Cas_ImbVol"},
};

// The two-byte Addr at 36 puts BelongHY at 38 rather than 40, and the block's fields end at byte
// 46. Addr is boxed as an int but read as a signed 16-bit value, so 0xFFFF arrives as -1.
constexpr AnswerField kExtBlockFields[] = {
    {0, W::F32, 0, B::Float, "ZTPrice"}, {4, W::F32, 0, B::Float, "DTPrice"}, {8, W::F32, 0, B::Float, "ZGB"},
    {12, W::F32, 0, B::Float, "LTGB"},   {16, W::F32, 0, B::Float, "MGSY"},   {20, W::F32, 0, B::Float, "MGJZC"},
    {24, W::F32, 0, B::Float, "MGGX"},   {28, W::F32, 0, B::Float, "ZSZ"},    {32, W::F32, 0, B::Float, "SYL"},
    {36, W::I16, 0, B::Int, "Addr"},     {38, W::I32, 0, B::Int, "BelongHY"}, {42, W::F32, 0, B::Float, "HYZF"},
};

// The two 4 x 4 tables ("Amo" at 4, "AmoDay" at 48) are read by the pair.
constexpr AnswerField kStatBlockFields[] = {
    {0, W::F32, 0, B::Float, "AmoSum"},     {36, W::F32, 0, B::Float, "ZF"},     {40, W::F32, 0, B::Float, "HSL"},
    {44, W::F32, 0, B::Float, "AmoSumDay"}, {80, W::F32, 0, B::Float, "ZFDay"}, {84, W::F32, 0, B::Float, "HSLDay"},
};

// Starts with LTGB before ZGB, the reverse of kExtBlockFields, and shares those two keys, Addr and
// BelongHY with it. Reading both blocks into one dictionary would leave a single value under each
// shared key. After Addr the fields run in steps of four from 10, and the last ends at byte 122.
constexpr AnswerField kCwBlockFields[] = {
    {0, W::F32, 0, B::Float, "LTGB"},   {4, W::F32, 0, B::Float, "ZGB"},    {8, W::I16, 0, B::Int, "Addr"},
    {10, W::I32, 0, B::Int, "BelongHY"}, {14, W::I32, 0, B::Int, "GXRQ"},  {18, W::I32, 0, B::Int, "Start"},
    {22, W::F32, 0, B::Float, "BG"},    {26, W::F32, 0, B::Float, "HG"},    {30, W::F32, 0, B::Float, "MGSY2"},
    {34, W::F32, 0, B::Float, "ZZC"},   {38, W::F32, 0, B::Float, "LDZC"},  {42, W::F32, 0, B::Float, "GDZC"},
    {46, W::F32, 0, B::Float, "WXZC"},  {50, W::F32, 0, B::Float, "GDRS"},  {54, W::F32, 0, B::Float, "LDFZ"},
    {58, W::F32, 0, B::Float, "CPFZ"},  {62, W::F32, 0, B::Float, "ZBGJJ"}, {66, W::F32, 0, B::Float, "JZC"},
    {70, W::F32, 0, B::Float, "YYSR"},  {74, W::F32, 0, B::Float, "YYCB"},  {78, W::F32, 0, B::Float, "YSZK"},
    {82, W::F32, 0, B::Float, "YYLR"},  {86, W::F32, 0, B::Float, "TZSY"},  {90, W::F32, 0, B::Float, "JYXJL"},
    {94, W::F32, 0, B::Float, "ZXJL"},  {98, W::F32, 0, B::Float, "CH"},    {102, W::F32, 0, B::Float, "LYZE"},
    {106, W::F32, 0, B::Float, "SHLY"}, {110, W::F32, 0, B::Float, "JLY"},  {114, W::F32, 0, B::Float, "WFPLY"},
    {118, W::F32, 0, B::Float, "MGJZC2"},
};

// One level takes 20 bytes: price, volume and seat count for buying, then the same ten-byte group
// for selling. The seat counts are unsigned and boxed as int, so 40000 stays 40000, where a short
// box would turn it negative.
constexpr AnswerField kBspLevelFields[] = {
    {0, W::F32, 0, B::Float, "BuyP"},  {4, W::I32, 0, B::Int, "BuyV"},   {8, W::U16, 0, B::Int, "BuySeatNum"},
    {10, W::F32, 0, B::Float, "SellP"}, {14, W::I32, 0, B::Int, "SellV"}, {18, W::U16, 0, B::Int, "SellSeatNum"},
};

// ---- ticks and order queues -----------------------------------------------------------------------

constexpr RequestField kTickRequestFields[] = {
    {2, W::U16, 0, T::Int, "ZQSETCODE"}, {4, W::Utf8, 22, T::Text, "ZQCODE"},
    {30, W::I32, 0, T::Short, "Startxh"}, {34, W::U16, 0, T::Short, "WantNum"},
    {36, W::U8, 0, T::Int, "Attachinfo"},
};

// NUM is taken as an int but sent in two bytes, so 65537 would go out as 1.
constexpr RequestField kTMGPXRequestFields[] = {
    {2, W::U16, 0, T::Int, "ZQSETCODE"}, {4, W::Utf8, 22, T::Text, "ZQCODE"}, {26, W::U16, 0, T::Int, "NUM"},
};

// The last two values are fixed, so nothing in the request dictionary can change them; the -1 sets
// all 32 bits of its field. PRICE sits at the odd offset 27 because ISBUY takes a single byte.
constexpr RequestField kTMGTKRequestFields[] = {
    {2, W::U16, 0, T::Int, "ZQSETCODE"}, {4, W::Utf8, 22, T::Text, "ZQCODE"},
    {26, W::U8, 0, T::Int, "ISBUY"},     {27, W::F32, 0, T::Float, "PRICE"},
    {31, W::I32, 0, T::Fixed, nullptr, -1}, {35, W::U16, 0, T::Fixed, nullptr, 5000},
};

// Rows need not follow byte order, since each carries its own offset: "num" at 29 is listed before
// "attachinfo" at 28. The "num" offset appears again in kTickAnswer, so the two must change
// together.
constexpr AnswerField kTickHeadFields[] = {
    {0, W::I16, 0, B::Short, "setcode"}, {2, W::Gbk, 22, B::TextIfAny, "code"}, {24, W::I32, 0, B::Int, "ldate"},
    {29, W::I16, 0, B::Short, "num"},     {28, W::I8, 0, B::Char, "attachinfo"}, {31, W::I32, 0, B::Int, "startxh"},
    {35, W::I32, 0, B::Int, "totalnum"},
};

// These four fields cover 16 bytes, two fewer than the 18 that kTickAnswer gives.
constexpr AnswerField kTickFields[] = {
    {0, W::I32, 0, B::Int, "second"}, {4, W::F32, 0, B::Float, "now"}, {8, W::I32, 0, B::Int, "nowVol"},
    {12, W::I32, 0, B::Int, "volInStock_dif"},
};

// No record count is among these fields, which end at byte 32. The table is exported as a bare
// span, so its user has to supply the count, start and record size that ReadRecords needs.
constexpr AnswerField kTMGPXHeadFields[] = {
    {0, W::I16, 0, B::Short, "Setcode"}, {2, W::Gbk, 22, B::TextIfAny, "Code"},
    {24, W::I32, 0, B::Int, "MaxSeq1"},  {28, W::I32, 0, B::Int, "MaxSeq2"},
};

// The one-byte HasBig puts TkNum at offset 9, and a level's fields end at byte 11. Both are read
// signed and widened to int.
constexpr AnswerField kTMGPXLevelFields[] = {
    {0, W::F32, 0, B::Float, "Price"}, {4, W::I32, 0, B::Int, "Volume"}, {8, W::I8, 0, B::Int, "HasBig"},
    {9, W::I16, 0, B::Int, "TkNum"},
};

// The fields end at byte 28, the offset that kTMGTKAnswer names next, and the two bytes there are
// not exposed under a key.
constexpr AnswerField kTMGTKHeadFields[] = {
    {0, W::I16, 0, B::Short, "Setcode"}, {2, W::Gbk, 22, B::TextIfAny, "Code"}, {24, W::I32, 0, B::Int, "nTkBlockNo"},
};

// A single field, but with a key, so ReadRecords makes a dictionary per volume instead of a plain
// number.
constexpr AnswerField kTMGTKVolume[] = {{0, W::I16, 0, B::Int, "Tk_Volume"}};

// ---- new shares -------------------------------------------------------------------------------------

constexpr AnswerField kXGSG2HeadFields[] = {{2, W::I32, 0, B::Int, "lCurDate"}};

// Code and name have 11 bytes each, room for five two-byte GB18030 characters and a closing zero.
// SGCode is a number, so leading zeros of a code are lost: 001234 would arrive as 1234. The fields
// end at byte 68, while kXGSG2Answer gives 76.
constexpr AnswerField kXGSG2EntryFields[] = {
    {0, W::I16, 0, B::Short, "setcode"},       {2, W::Gbk, 11, B::TextIfAny, "code"},
    {13, W::Gbk, 11, B::TextIfAny, "name"},    {24, W::I32, 0, B::Int, "SGDate"},
    {28, W::F32, 0, B::Float, "SGPrice"},      {32, W::F32, 0, B::Float, "PE_Issue"},
    {36, W::I32, 0, B::Int, "PublicDate"},     {40, W::F32, 0, B::Float, "SuccessRate"},
    {44, W::I32, 0, B::Int, "SGCode"},         {48, W::F32, 0, B::Float, "MaxSG"},
    {52, W::I32, 0, B::Int, "SuccessDate"},    {56, W::F32, 0, B::Float, "SGPrice_Maybe"},
    {60, W::F32, 0, B::Float, "MaxSG_Maybe"},  {64, W::F32, 0, B::Float, "PE_Issue_Maybe"},
};

// ---- deep warnings ----------------------------------------------------------------------------------

constexpr RequestField kDeepWarnRequestFields[] = {
    {2, W::U16, 0, T::Int, "ZQSETCODE"}, {8, W::I32, 0, T::Int, "WANTNUM"}, {12, W::U8, 0, T::Fixed, nullptr, 1},
    {13, W::Utf8, 8, T::Text, "FILTERCODE"},
};

// ---- charts -----------------------------------------------------------------------------------------

constexpr RequestField kZSTRequestFields[] = {
    {2, W::I16, 0, T::Short, "ZQSETCODE"}, {4, W::Utf8, 22, T::Text, "ZQCODE"}, {26, W::I32, 0, T::Int, "DATE"},
    {30, W::I8, 0, T::Char, "ATTACHINFO"}, {31, W::I8, 0, T::Char, "GZHGTIME"},
};

// STARTXH is taken as an int and keeps its 32 bits, unlike the Startxh of the tick request, which
// is taken as a short. The four single-byte flags from 38 on are taken as chars and end at byte
// 42.
constexpr RequestField kFXTRequestFields[] = {
    {2, W::I16, 0, T::Short, "ZQSETCODE"},   {4, W::Utf8, 22, T::Text, "ZQCODE"},
    {26, W::I16, 0, T::Int, "LINETYPE"},     {28, W::I16, 0, T::Int, "MULNUM"},
    {30, W::I32, 0, T::Int, "STARTXH"},      {34, W::I16, 0, T::Int, "WANTNUM"},
    {36, W::I16, 0, T::Int, "TQFLAG"},       {38, W::I8, 0, T::Char, "ATTACHINFO"},
    {39, W::I8, 0, T::Char, "FLOATVOLUME"},  {40, W::I8, 0, T::Char, "VOLTQ"},
    {41, W::I8, 0, T::Char, "HASLTGB"},
};

// The first row starts at 57, so the bytes before it are not written from this table. MATCH,
// DATATPYE, WEIGHTPRICE and DATANUM fall back to 90, 4, 100 and 10 when missing or 0; WEIGHTVOLUME
// and WEIGHTZDF have no such default and go out as 0. Keys are looked up exactly as spelled here.
constexpr RequestField kKeyLineRequestFields[] = {
    {57, W::U16, 0, T::Fixed, nullptr, 1000},
    {59, W::F32, 0, T::Float, "MATCH", 90, true},
    {63, W::I16, 0, T::Short, "DATATPYE", 4, true},
    {65, W::I16, 0, T::Short, "DATADOMAIN"},
    {67, W::I16, 0, T::Short, "RESERVEDNUM"},
    {69, W::I16, 0, T::Short, "SETCODE"},
    {71, W::Utf8, 30, T::Text, "CODE"},
    {101, W::F32, 0, T::Float, "WEIGHTPRICE", 100, true},
    {105, W::F32, 0, T::Float, "WEIGHTVOLUME"},
    {109, W::F32, 0, T::Float, "WEIGHTZDF"},
    {113, W::I16, 0, T::Int, "DATANUM", 10, true},
};

// Unlike the tick head, "code" is boxed as Text, so the key is set even when the text is empty or
// undecodable. The byte at 28, between "ldate" and "fClose", has no row.
constexpr AnswerField kZSTHeadFields[] = {
    {0, W::I16, 0, B::Short, "setcode"}, {2, W::Utf8, 22, B::Text, "code"}, {24, W::I32, 0, B::Int, "ldate"},
    {29, W::F32, 0, B::Float, "fClose"}, {33, W::I16, 0, B::Short, "num"},
};

// "M" takes two bytes, which leaves the floats and "NV" off four-byte alignment at 2, 6 and 10.
// The fields end at byte 14 and kZSTAnswer gives 18.
constexpr AnswerField kZSTPointFields[] = {
    {0, W::I16, 0, B::Short, "M"}, {2, W::F32, 0, B::Float, "N"}, {6, W::F32, 0, B::Float, "A"},
    {10, W::I32, 0, B::Int, "NV"},
};

// "linetype" ends at 26 and "num" starts at 27, so one byte between them is not read.
constexpr AnswerField kFXTHeadFields[] = {
    {0, W::I16, 0, B::Short, "setcode"},  {2, W::Utf8, 22, B::Text, "code"}, {24, W::I16, 0, B::Short, "linetype"},
    {27, W::I16, 0, B::Short, "num"},     {29, W::I32, 0, B::Int, "startxh"},
};

// Nine four-byte fields fill 36 bytes, the number in kFXTAnswer, so a bar has no unread tail. Bar
// 2 of an answer thus starts at 33 + 2 * 36 = 105.
constexpr AnswerField kFXTBarFields[] = {
    {0, W::I32, 0, B::Int, "ymd"},      {4, W::I32, 0, B::Int, "second"},   {8, W::F32, 0, B::Float, "open"},
    {12, W::F32, 0, B::Float, "high"},  {16, W::F32, 0, B::Float, "low"},   {20, W::F32, 0, B::Float, "close"},
    {24, W::F32, 0, B::Float, "amount"}, {28, W::I32, 0, B::Int, "volume"}, {32, W::F32, 0, B::Float, "settle"},
};

// The widths add up without gaps: 2 + 9 = 11, 11 + 15 = 26, and MATCH ends at 30, as in
// kKeyLineAnswer. CODE is read as UTF-8 and NAME as GB18030, and both become "" when they do not
// decode.
constexpr AnswerField kKeyLineResultFields[] = {
    {0, W::I16, 0, B::Short, "SETCODE"}, {2, W::Utf8, 9, B::Text, "CODE"}, {11, W::Gbk, 15, B::Text, "NAME"},
    {26, W::F32, 0, B::Float, "MATCH"},
};

// ---- market information -----------------------------------------------------------------------------

constexpr RequestField kTipRequestFields[] = {
    {2, W::I16, 0, T::Short, "ZQSETCODE"}, {4, W::Utf8, 22, T::Text, "ZQCODE"}, {26, W::I8, 0, T::Char, "TYPE"},
};

// The code field is 36 bytes here, not the 22 of the other requests, and ends at byte 40, the
// number in kSeatRequest. The answer's CODE is still 22 wide.
constexpr RequestField kSeatRequestFields[] = {
    {2, W::I16, 0, T::Short, "ZQSETCODE"}, {4, W::Utf8, 36, T::Text, "ZQCODE"},
};

// The fixed 1 is written whatever the request holds; the other three are sent as 32-bit integers,
// 0 included.
constexpr RequestField kMarketChangeRequestFields[] = {
    {2, W::I32, 0, T::Fixed, nullptr, 1},    {6, W::I32, 0, T::Int, "LASTHMS"},
    {10, W::I32, 0, T::Int, "WANTPOS"},      {14, W::I32, 0, T::Int, "DATE"},
};

// BLOCKID is written 20 bytes wide here, while the answer's "blockid" is read from 19, so the two
// widths are not interchangeable.
constexpr RequestField kXmlBlockRequestFields[] = {
    {2, W::I16, 0, T::Int, "ZQSETCODE"},  {4, W::Utf8, 22, T::Text, "ZQCODE"},
    {26, W::I8, 0, T::Int, "BLOCKTYPE"},  {27, W::I8, 0, T::Int, "BLOCKSTYLE"},
    {28, W::Utf8, 20, T::Text, "BLOCKID"},
};

// These rows end at byte 30. The conditions are a separate table with offsets from 0, so
// WriteFields has to be given the start of each condition as its base.
constexpr RequestField kQQSearchRequestFields[] = {
    {2, W::I16, 0, T::Int, "setcode"}, {4, W::Utf8, 22, T::Text, "code"}, {26, W::F32, 0, T::Float, "now"},
};

// "value1" and "value2" are integer values sent as floats.
constexpr RequestField kQQConditionFields[] = {
    {0, W::I16, 0, T::Int, "type"},  {2, W::I16, 0, T::Int, "relation"}, {4, W::F32, 0, T::Int, "value1"},
    {8, W::F32, 0, T::Int, "value2"}, {12, W::I32, 0, T::Int, "intvalue"},
};

// The rules are taken as shorts and follow "basedate" in two-byte steps, ending at byte 12.
constexpr RequestField kCalcDateRequestFields[] = {
    {2, W::I32, 0, T::Int, "basedate"},       {6, W::I16, 0, T::Short, "forward_rule"},
    {8, W::I16, 0, T::Short, "during_rule"},  {10, W::I16, 0, T::Short, "end_rule"},
};

constexpr RequestField kHotRequestFields[] = {
    {2, W::I16, 0, T::Short, "TYPE"}, {4, W::I16, 0, T::Short, "WANTNUM"},
};

// Width 0 lets TXT run from 27 to the first zero byte or the end of the answer: 73 bytes at most
// in an answer of 100. TXTLEN is passed on as a value and does not limit that read.
constexpr AnswerField kTipFields[] = {
    {0, W::I16, 0, B::Short, "SETCODE"}, {2, W::Utf8, 22, B::Text, "CODE"}, {24, W::I8, 0, B::Short, "TYPE"},
    {25, W::I16, 0, B::Short, "TXTLEN"}, {27, W::Utf8, 0, B::Text, "TXT"},
};

// NUMB and NUMS are unsigned bytes boxed as short, so 200 stays 200; Box::Char would make it -56.
constexpr AnswerField kSeatHeadFields[] = {
    {0, W::I16, 0, B::Short, "SETCODE"}, {2, W::Utf8, 22, B::Text, "CODE"},
    {24, W::U8, 0, B::Short, "NUMB"},    {25, W::U8, 0, B::Short, "NUMS"},
};

// Bytes 0 to 19 have no row. GetNum ends at 28, where kMarketChangeAnswer places its records.
constexpr AnswerField kMarketChangeHeadFields[] = {
    {20, W::I32, 0, B::Int, "TotalNum"}, {24, W::I32, 0, B::Int, "GetNum"},
};

// Each leading security's name is read from the first 9 bytes of its field.
constexpr AnswerField kSignalFields[] = {
    {0, W::I8, 0, B::Char, "SignalType"},  {1, W::I32, 0, B::Int, "SignalTime"},  {5, W::Gbk, 30, B::Text, "Name"},
    {35, W::Gbk, 10, B::Text, "SignalDesc"}, {45, W::I8, 0, B::Char, "BkType"},   {46, W::I32, 0, B::Int, "Bkzscode"},
    {50, W::F32, 0, B::Float, "Data"},
    {54, W::I8, 0, B::Char, "SetCode1"},   {55, W::Utf8, 9, B::Text, "Code1"},    {64, W::F32, 0, B::Float, "Zaf1"},
    {68, W::Gbk, 9, B::Text, "Name1"},
    {78, W::I8, 0, B::Char, "SetCode2"},   {79, W::Utf8, 9, B::Text, "Code2"},    {88, W::F32, 0, B::Float, "Zaf2"},
    {92, W::Gbk, 9, B::Text, "Name2"},
    {102, W::I8, 0, B::Char, "SetCode3"},  {103, W::Utf8, 9, B::Text, "Code3"},   {112, W::F32, 0, B::Float, "Zaf3"},
    {116, W::Gbk, 9, B::Text, "Name3"},
};

// "num" is unsigned on the wire but boxed as a signed int, so a value of 0x80000000 or more turns
// negative. "blockid" is left out when empty.
constexpr AnswerField kXmlBlockHeadFields[] = {
    {0, W::I8, 0, B::Char, "blocktype"},     {1, W::I8, 0, B::Char, "blockstyle"},
    {2, W::Gbk, 19, B::TextIfAny, "blockid"}, {21, W::I16, 0, B::Short, "totalrow"},
    {23, W::U32, 0, B::Int, "num"},
};

// A 22-byte code after the two-byte market makes 24 bytes, the number in kQQSearchAnswer.
constexpr AnswerField kQQResultFields[] = {
    {0, W::I16, 0, B::Short, "market"}, {2, W::Utf8, 22, B::Text, "code"},
};

// The null key makes ReadRecords add the numbers themselves, so the result is a list of integers
// rather than of dictionaries.
constexpr AnswerField kCalcDateValue[] = {{0, W::I32, 0, B::Int, nullptr}};

// DATE ends at 4 and kHotAnswer names 4 and then 6, which leaves two bytes without a key between
// the head and the records.
constexpr AnswerField kHotHeadFields[] = {{0, W::I32, 0, B::Int, "DATE"}};

// The rate is the low 16 bits of a 4-byte field.
constexpr AnswerField kHotEntryFields[] = {
    {0, W::I16, 0, B::Short, "SETCODE"}, {2, W::Utf8, 23, B::Text, "CODE"}, {25, W::Gbk, 45, B::Text, "NAME"},
    {70, W::I16, 0, B::Short, "RATE"},
};

}  // namespace

// The fields end at byte 38, inside the 42 given here. Other requests, such as kMultiHQRequest
// with 45, end exactly at their number, so a field added at their end needs that number raised.
const RequestLayout kHQInfoRequest{4650, 42, kHQInfoRequestFields};
const RequestLayout kMultiHQRequest{4652, 45, kMultiHQRequestFields};
// The spans refer to constexpr arrays with static storage, so holding one never outlives its
// table.
const std::span<const AnswerField> kHQInfoHead = kHQInfoHeadFields;
const std::span<const AnswerField> kQuoteBlock = kQuoteBlockFields;
const std::span<const AnswerField> kExtBlock = kExtBlockFields;
const std::span<const AnswerField> kStatBlock = kStatBlockFields;
const std::span<const AnswerField> kCwBlock = kCwBlockFields;
const std::span<const AnswerField> kBspLevel = kBspLevelFields;

const RequestLayout kTickRequest{4655, 46, kTickRequestFields};
const RequestLayout kTMGPXRequest{4672, 37, kTMGPXRequestFields};
const RequestLayout kTMGTKRequest{4673, 45, kTMGTKRequestFields};
// 29 is the offset of "num" in the head and 39 the first byte after "totalnum"; 18 is the distance
// between ticks, so tick 2 starts at 39 + 2 * 18 = 75.
const AnswerLayout kTickAnswer{39, kTickHeadFields, 29, 39, 18, kTickFields, "array"};
const std::span<const AnswerField> kTMGPXHead = kTMGPXHeadFields;
const std::span<const AnswerField> kTMGPXLevel = kTMGPXLevelFields;
const AnswerLayout kTMGTKAnswer{30, kTMGTKHeadFields, 28, 30, 2, kTMGTKVolume, "SIM_TMGTK"};

// With an empty table WriteFields writes nothing, so no dictionary key affects this request
// through its layout.
const RequestLayout kXGSG2Request{4659, 16, {}};
const AnswerLayout kXGSG2Answer{10, kXGSG2HeadFields, 0, 10, 76, kXGSG2EntryFields, "XGSG_Cfg"};

const RequestLayout kDeepWarnRequest{4663, 24, kDeepWarnRequestFields};

const RequestLayout kZSTRequest{4653, 40, kZSTRequestFields};
const RequestLayout kFXTRequest{4654, 48, kFXTRequestFields};
const RequestLayout kKeyLineRequest{4690, 115, kKeyLineRequestFields};
// 33 repeats the offset of "num" in kZSTHeadFields, and 35 is the end of that field.
const AnswerLayout kZSTAnswer{35, kZSTHeadFields, 33, 35, 18, kZSTPointFields, "list"};
const AnswerLayout kFXTAnswer{33, kFXTHeadFields, 27, 33, 36, kFXTBarFields, "list"};
const AnswerLayout kKeyLineAnswer{8, {}, 6, 8, 30, kKeyLineResultFields, nullptr};

const RequestLayout kTipRequest{4668, 44, kTipRequestFields};
const RequestLayout kSeatRequest{4640, 40, kSeatRequestFields};
const RequestLayout kMarketChangeRequest{4677, 50, kMarketChangeRequestFields};
const RequestLayout kXmlBlockRequest{4632, 49, kXmlBlockRequestFields};
const RequestLayout kQQSearchRequest{4667, 354, kQQSearchRequestFields};
const std::span<const RequestField> kQQCondition = kQQConditionFields;
const RequestLayout kCalcDateRequest{4666, 174, kCalcDateRequestFields};
const RequestLayout kHotRequest{4664, 16, kHotRequestFields};
const RequestLayout kOptionRequest{4660, 16, {}};
// This answer has head fields and no records: the zeros and the empty table leave nothing to list,
// and Fit returns 0 for a record size of 0.
const AnswerLayout kTipAnswer{27, kTipFields, 0, 0, 0, {}, nullptr};
// The three name fields are read 9 bytes wide, and the last ends at 125, so three bytes of each
// 128-byte record stay unread.
const AnswerLayout kMarketChangeAnswer{28, kMarketChangeHeadFields, 0, 28, 128, kSignalFields, "Data"};
const AnswerLayout kQQSearchAnswer{2, {}, 0, 2, 24, kQQResultFields, nullptr};
const AnswerLayout kCalcDateAnswer{2, {}, 0, 2, 4, kCalcDateValue, nullptr};
// An entry's last field ends at byte 72, two short of the 74 here, because RATE reads half of its
// four bytes.
const AnswerLayout kHotAnswer{6, kHotHeadFields, 4, 6, 74, kHotEntryFields, "DATA"};
const std::span<const AnswerField> kSeatHead = kSeatHeadFields;
const std::span<const AnswerField> kXmlBlockHead = kXmlBlockHeadFields;

}  // namespace quote_pairs
