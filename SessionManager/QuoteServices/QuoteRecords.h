// The byte layouts of the quote requests, answers and pushes that the maintenance service keeps,
// edits and answers from: packed, little-endian, prices and amounts as 32-bit floats. Offsets are
// named here once; every reader goes through them (and through QuoteBytes.h) so a layout is read
// the same way everywhere.
//
// Length rules: an answer is trusted only after its length was checked against its counts
// (AnswerLengthFits); the count-driven readers below assume that check was made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qor::mobile::hqrec {

// Request numbers and push kinds of the maintenance service.
enum : int {
    kReqHQInfo = 4650,
    kReqCombHQ = 4651,
    kReqMultiHQ = 4652,
    kReqZST = 4653,
    kReqFXT = 4654,
    kReqTick = 4655,
    kReqQueue = 4671,
    kReqPageAll = 4679,
    kReq4680 = 4680,
    kPushHQ = 111,
    kPushQueue = 112,
};

// Requests.
constexpr size_t kHQInfoReqSize = 42;
constexpr size_t kZSTReqSize = 40;
constexpr size_t kTickReqSize = 46;
constexpr size_t kFXTReqSize = 48;
constexpr size_t kRefresh4680Size = 37;
constexpr size_t kCodeField = 22;

namespace hqinforeq {
constexpr size_t kSetcode = 2, kCode = 4, kHasHQinfo = 26, kHasExtinfo = 27, kHasStatinfo = 28, kHasCwinfo = 29,
                 kBspnum = 31, kStatParam = 34;
}
namespace tickreq {
constexpr size_t kDate = 26, kStartxh = 30, kWantNum = 34, kAttachinfo = 36;
}
namespace combhqreq {
constexpr size_t kMask1 = 2, kStockCount = 22, kSetcode = 24, kCode = 26, kCodeWidth = 23;
}
namespace fxtreq {
constexpr size_t kLineType = 26;
}

// HQInfoAns: a 96-byte head, then the blocks in this order, then the levels.
namespace hqinfoans {
constexpr size_t kHead = 96;
constexpr size_t kCountHQInfo = 0, kCountExt = 1, kCountStat = 2, kCountCw = 3, kCountExt2 = 4, kCountLevels = 5;
constexpr size_t kSetcode = 8, kCode = 10, kName = 32, kXSFlag = 76, kVolUnit = 77, kUseVolUnit = 85,
                 kAmountVol = 86, kHeadFlag = 94;
constexpr size_t kStockHead = 8, kStockHeadSize = 88;  // bytes 8..95, the copy the object keeps
constexpr size_t kHQInfoSize = 120, kExtInfoSize = 80, kBigBlockSize = 240, kLevelSize = 20;
}  // namespace hqinfoans

// Offsets inside the 120-byte HQInfo block.
namespace hqinfo {
constexpr size_t kHQDate = 0, kHQTime = 4, kItemNum = 8, kClose = 12, kOpen = 16, kMax = 20, kMin = 24, kNow = 28,
                 kLead = 32, kVolume = 36, kAmount = 40, kInside = 44, kOutside = 48, kInOutFlag = 52, kByte53 = 53,
                 kRestVol = 54, kMask2Bit4 = 58, kFloat66 = 66, kFloat70 = 70, kOpenInterest = 74,
                 kClearPrice = 78, kCJBS = 82, kLB = 86, kHSL = 90, kAverage = 94, kBuyAvp = 98, kSellAvp = 102,
                 kTotalBuyv = 106, kTotalSellv = 110, kPHVolume = 114, kByte118 = 118;
}
// ExtInfo (80 bytes).
namespace extinfo {
constexpr size_t kZTPrice = 0, kDTPrice = 4, kMGSY = 16, kMGJZC = 20, kZSZ = 28, kSYL = 32, kBelongHY = 38,
                 kHYZF = 42;
}
// BspInfo level (20 bytes).
namespace bsp {
constexpr size_t kBuyP = 0, kBuyV = 4, kSellP = 10, kSellV = 14;
}

// ZSTAns and its 18-byte points.
namespace zstans {
constexpr size_t kSetcode = 0, kCode = 2, kDate = 24, kHasAttach = 28, kClose = 29, kNum = 33, kPoints = 35;
constexpr size_t kPointSize = 18;
constexpr size_t kM = 0, kN = 2, kA = 6, kNV = 10, kLead = 14;
}  // namespace zstans
// TickAns and its 18-byte ticks.
namespace tickans {
constexpr size_t kSetcode = 0, kCode = 2, kDate = 24, kAttach = 28, kNum = 29, kStartxh = 31, kTotal = 35,
                 kTicks = 39;
constexpr size_t kItemSize = 18;
constexpr size_t kSecond = 0, kNow = 4, kNowVol = 8, kVolInStockDif = 12, kInOutFlag = 16;
}  // namespace tickans
// FXTAns and its 36-byte bars.
namespace fxtans {
constexpr size_t kSetcode = 0, kCode = 2, kLineType = 24, kHasAttach = 26, kNum = 27, kStartxh = 29, kBars = 33;
constexpr size_t kBarSize = 36;
constexpr size_t kYmd = 0, kSecond = 4, kOpen = 8, kHigh = 12, kLow = 16, kClose = 20, kAmount = 24, kVolume = 28,
                 kSettle = 32;
}  // namespace fxtans
// AttachInfo (120 bytes) after the points and ticks.
namespace attach {
constexpr size_t kSize = 120;
constexpr size_t kDecimals = 44, kFlag = 45, kHQDate = 56, kHQTime = 60, kClose = 64, kAmountEnd = 96, kHSL = 108;
}  // namespace attach
// PushHQ (kind 111) and the answer to 4680.
namespace pushhq {
constexpr size_t kSetcode = 0, kCode = 2, kLevels = 24, kHQTime = 35, kItemNum = 39, kClose = 43, kNow = 59,
                 kLead = 63, kVolume = 67, kRestVol = 71, kAmount = 75, kOpenInterest = 79, kFloat83 = 83,
                 kInOutFlag = 87, kByte88 = 88, kByte89 = 89, kPHVolume = 90, kFirstLevel = 99;
}  // namespace pushhq
// QueueRecord (kind 112).
namespace queue {
constexpr size_t kSize = 242;
constexpr size_t kSetcode = 0, kCode = 2, kBuy1Num = 36, kSell1Num = 38;
}  // namespace queue
// CombHQAns for one stock.
namespace combhqans {
constexpr size_t kMask1 = 0, kMask2 = 4, kSetcode = 26, kCode = 28, kValues = 94;
}

// 4 × the number of bits set in the two masks.
int CalcMaskFieldSize(uint32_t mask1, uint32_t mask2);

// Length of an HQInfoAns by its six counts (signed bytes, as the length check reads them).
int64_t HQInfoAnsLength(const uint8_t* answer);
// Offset of an HQInfoAns block by its index in head order (0 HQInfo .. 4 Ext2Info, 5 levels).
size_t HQInfoBlockOffset(const uint8_t* answer, int block);

// Whether an answer's length is the one its counts give (the maintained answers' check):
// 4650, 4651, 4653, 4654, 4655 and 4680, none of whose counts may be negative; any other number
// fits, an empty (null) answer too.
bool AnswerLengthFits(int reqNo, const uint8_t* answer, size_t length);

// The stock of a binary request: market and code (at most 22 bytes). False for a request too short
// for its layout or a number without a stock (4650, 4653..4655, 4668..4671, 4674, 4679, 4680
// and single-stock 4651 have one).
bool GetReqStockKey(int reqNo, const uint8_t* request, size_t length, std::string* code, int* market);

// Lays a push's (or 4680 answer's) quote over a 120-byte HQInfo block: Close, Open, Max, Min, Lead,
// Volume, RestVol, Amount, the open interest, the float at +66, InOutFlag and the byte at +53. The
// price (Now) and the other fields differ by caller and are left to it.
void CopyPushQuote(uint8_t* hqInfo, const uint8_t* push);

// "code,market", the key of every maintained stock.
std::string StockKey(const std::string& code, int market);

// A fixed text field as a string, up to its first zero and never past the field.
std::string FieldText(const uint8_t* p, size_t width);

}  // namespace qor::mobile::hqrec
