// The five requests and answers CProtocolTrans knows, field by field.
#include "SessionManager/QuoteServices/CProtocolTrans.h"

namespace qor::mobile {

namespace {

using T = TransType;

// Offsets start at 2 in the request tables; the two bytes before that have no field.
constexpr TransField kF10CfgReq[] = {
    {2, T::U16, 0, "setcode"}, {4, T::Text, 8, "code"}, {12, T::U8, 0, "reserved"}};
constexpr TransField kF10TxtReq[] = {
    {2, T::U16, 0, "setcode"}, {4, T::Text, 8, "code"},        {12, T::Text, 80, "sFilePath"},
    {92, T::U32, 0, "nOffset"}, {96, T::U32, 0, "nLength"},    {100, T::U16, 0, "whichjbm"},
    {102, T::U8, 0, "reserved"}};
// Fields are packed, so a U32 can sit at an odd offset, as from_order does at 3.
constexpr TransField kInfoTitleReq[] = {
    {2, T::U8, 0, "search_type"}, {3, T::U32, 0, "from_order"}, {7, T::U16, 0, "wantnum"},
    {9, T::U16, 0, "setcode"},    {11, T::Text, 22, "code"},    {33, T::Text, 11, "fl_str"},
    {44, T::U8, 0, "type_id"}};
constexpr TransField kFileReq[] = {
    {2, T::U32, 0, "flag"}, {6, T::U32, 0, "pos"}, {10, T::U32, 0, "wantlen"}, {14, T::Text, 100, "filename"}};
constexpr TransField kXmlBlockReq[] = {
    {2, T::U16, 0, "setcode"},    {4, T::Text, 22, "code"}, {26, T::U8, 0, "blocktype"},
    {27, T::U8, 0, "blockstyle"}, {28, T::Text, 19, "blockid"}};

// The size is that of the whole request and can exceed the end of its last field: the 4630 fields
// end at 45 of 74 bytes, while those of 4631 fill all 114.
constexpr TransRequest kRequests[] = {
    {4611, 14, kF10CfgReq, "dwSize>=size_of(mp_f10cfg_req)"},
    {4612, 104, kF10TxtReq, "dwSize>=size_of(mp_f10txt_req)"},
    {4630, 74, kInfoTitleReq, "dwSize>=size_of(mp_infotitle_req)"},
    {4631, 114, kFileReq, "dwSize>=size_of(MP_FILE_REQ)"},
    {4632, 49, kXmlBlockReq, "dwSize>=size_of(MP_XMLBLOCK_REQ)"},
};

constexpr TransField kF10CfgAns[] = {{0, T::S16, 0, "titlenum"}};
constexpr TransField kF10CfgItem[] = {
    {0, T::Text, 12, "sTitle"}, {12, T::Text, 80, "sFilePath"}, {92, T::U32, 0, "nOffset"}, {96, T::U32, 0, "nLength"}};
// `buf` has width 0 because its length is not fixed, so it has to stay the last field.
constexpr TransField kF10TxtAns[] = {
    {0, T::S16, 0, "setcode"}, {2, T::Text, 8, "code"}, {10, T::S16, 0, "num"}, {12, T::Text, 0, "buf"}};
constexpr TransField kInfoTitleAns[] = {
    {0, T::S32, 0, "totalnum"}, {4, T::S32, 0, "from_order"}, {8, T::S16, 0, "titlenum"}};
// Byte 134 has no field. The last field ends at 171 + 201 = 372, the item size given in kAnswers.
constexpr TransField kInfoTitleItem[] = {
    {0, T::S32, 0, "rec_id"},       {4, T::S32, 0, "time_ymd"},     {8, T::S32, 0, "time_hms"},
    {12, T::Text, 121, "title"},    {133, T::S8, 0, "delflag"},     {135, T::Text, 2, "unused"},
    {137, T::S8, 0, "show_id"},     {138, T::S8, 0, "proc_id"},     {139, T::Text, 31, "info_src"},
    {170, T::S8, 0, "info_format"}, {171, T::Text, 201, "info_url"}};
constexpr TransField kFileAns[] = {{0, T::S32, 0, "flag"}, {4, T::S32, 0, "num"}, {8, T::Text, 0, "buf"}};
constexpr TransField kXmlBlockAns[] = {
    {0, T::S8, 0, "blocktype"}, {1, T::S8, 0, "blockstyle"}, {2, T::Text, 21, "blockid"},
    {23, T::S32, 0, "num"},     {27, T::Text, 0, "buf"}};

// After the fields come the index of the count field, the offset of the first item and the item
// size. For 4630 the index 2 is titlenum, so a field put in front of it would shift the index. Its
// items start at 10, right behind that 16-bit count. An index of -1 marks an answer without items.
constexpr TransAnswer kAnswers[] = {
    {4611, kF10CfgAns, 0, 2, 100, kF10CfgItem},
    {4612, kF10TxtAns, -1, 0, 0, {}},
    {4630, kInfoTitleAns, 2, 10, 372, kInfoTitleItem},
    {4631, kFileAns, -1, 0, 0, {}},
    {4632, kXmlBlockAns, -1, 0, 0, {}},
};

}  // namespace

// The spans point at static tables, so they stay valid for the whole run and take their length
// from the arrays.
std::span<const TransRequest> ProtocolTransRequests() { return kRequests; }
std::span<const TransAnswer> ProtocolTransAnswers() { return kAnswers; }

}  // namespace qor::mobile
