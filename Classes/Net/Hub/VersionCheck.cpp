/*
 * Turns the hub's housekeeping requests into byte bodies and reads the answers at fixed offsets,
 * keeping no state between calls. Offsets count from the start of the whole answer, including its
 * 18-byte header. The record that decodeSoftVer copies out is what patchRequest sends back, and
 * decodePatchPiece then unpacks the reply. The clock functions also form a pair: serverClock and
 * serverClockFrom split the gap between server and device into three differences, and serverNow
 * adds them up again.
 */
#include "Classes/Net/Hub/VersionCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Classes/Net/QuoteLink/QuoteBytes.h"

namespace version_check {

namespace {

constexpr size_t kAnswerHead = 18;
constexpr std::string_view kProductTag = "sFxv";  // 16-byte field, zero-filled
constexpr size_t kProductTagWidth = 16;

std::tm localTime(double seconds) {
    std::tm tm{};
    const auto t = static_cast<std::time_t>(seconds);
    localtime_r(&t, &tm);
    return tm;
}

// Bytes [offset, offset + n) of the answer, cut to what is present.
std::span<const uint8_t> clamp(std::span<const uint8_t> bytes, size_t offset, size_t n) {
    // An offset past the end must be caught here, since subspan requires it to lie within the span
    // and the subtraction below would wrap.
    if (offset >= bytes.size()) return {};
    return bytes.subspan(offset, std::min(n, bytes.size() - offset));
}

// Bytes up to the first zero byte (all of them when there is none).
size_t textLength(std::span<const uint8_t> bytes) {
    auto zero = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return static_cast<size_t>(zero - bytes.begin());
}

// The low 16 bits hold the first two parts and the high 16 bits the third: 0x00030105 has 261 in
// its low half, which gives 1 and 5, so the text is "1.05.3".
std::string versionText(uint32_t packed) {
    char text[32];
    const uint32_t low = packed & 0xFFFF;
    std::snprintf(text, sizeof text, "%u.%02u.%u", low / 256, low % 256, packed >> 16);
    return text;
}

}  // namespace

// The field order is the wire layout. The fields up to the 18 zero bytes take 37 bytes, which puts
// clientId at 55 and, after 8 more zeros, clientKey at 71; changing a width moves everything
// behind it.
std::vector<uint8_t> softVerRequest(const SoftVerRequest& r) {
    quote::QuoteWriter w;
    w.u8(1).u32(1).u32(r.deviceIp);
    for (uint8_t b : r.mac) w.u8(b);
    w.text(kProductTag, kProductTagWidth);
    w.u16(36).u32(r.configVersion);
    w.raw(std::string(18, '\0'));
    w.text(r.clientId, 8);
    w.raw(std::string(8, '\0'));
    w.text(r.clientKey, 16);
    w.u8(0);
    return w.take();
}

std::string SoftVerAnswer::major() const {
    const std::string text = versionText(newestVersion);
    return text.substr(0, text.find('.'));
}

// Takes the text between the two dots, so the zero padding stays: "1.05.3" yields "05".
std::string SoftVerAnswer::minor() const {
    const std::string text = versionText(newestVersion);
    const size_t first = text.find('.');
    const size_t second = text.find('.', first + 1);
    return text.substr(first + 1, second - first - 1);
}

// Copies the first four record bytes in the machine's own byte order; memcpy avoids an unaligned
// read from the byte array. A record that was never filled gives 0.
uint32_t SoftVerAnswer::recordLength() const {
    uint32_t length;
    std::memcpy(&length, record.data(), sizeof length);
    return length;
}

// Fills the result step by step and returns early, so callers must look at hasBlock before the
// version fields and at hasRecord before the record. serverTime is set even when the version block
// is refused.
SoftVerAnswer decodeSoftVer(std::span<const uint8_t> answer) {
    quote::QuoteReader in(answer);
    SoftVerAnswer out;
    out.serverTime = in.at<uint32_t>(39);
    const uint16_t blockLength = in.at<uint16_t>(44);
    // A block too short for its own fields, or whose used part claims more than it holds, is not
    // a version answer.
    if (answer.size() < 46u + blockLength || blockLength < 7) return out;
    const auto block = answer.subspan(46, blockLength);
    quote::QuoteReader b(block);
    const uint16_t used = b.at<uint16_t>(0);
    if (used > blockLength) return out;
    out.hasBlock = true;
    out.quitFlag = b.at<uint8_t>(2);
    out.newestVersion = b.at<uint32_t>(3);
    // The texts start at offset 11 of the block, so a smaller used part has none; this also keeps
    // the subtraction below from wrapping.
    if (used < 11) return out;
    // Two zero-terminated texts (read past, not used), then the patch record. A text without its
    // zero byte runs to the end of the used part, and the record then reads as zeros.
    const auto texts = clamp(block, 11, used - 11u);
    const size_t a = textLength(texts);
    const size_t bLen = textLength(clamp(texts, a + 1, texts.size()));
    // The 13 is the 11 bytes before the texts plus their two zero bytes: texts of 3 and 5
    // characters put the record at 21. A record cut short by the block's end keeps zeros in its
    // remaining bytes.
    const auto record = clamp(block, a + bLen + 13, out.record.size());
    std::copy(record.begin(), record.end(), out.record.begin());
    out.hasRecord = true;
    return out;
}

// Each component is subtracted alone and may be negative: server time 93015 against a device at
// 10:29:50 gives -1 hour, +1 minute and -35 seconds.
ServerClock serverClockFrom(int32_t ymd, int32_t hms, int8_t yesterday, double deviceNow) {
    ServerClock c;
    c.sysYMD = ymd;
    c.b_yesterday = yesterday;
    const std::tm now = localTime(deviceNow);
    c.hourDiff = hms / 10000 - now.tm_hour;
    c.minuteDiff = (hms % 10000) / 100 - now.tm_min;
    c.secondDiff = hms % 100 - now.tm_sec;
    return c;
}

ServerClock serverClock(uint32_t serverTime, double deviceNow) {
    const std::tm ref = localTime(serverTime != 0 ? static_cast<double>(serverTime) : deviceNow);
    const int32_t ymd = (ref.tm_year + 1900) * 10000 + (ref.tm_mon + 1) * 100 + ref.tm_mday;
    const int32_t hms = ref.tm_hour * 10000 + ref.tm_min * 100 + ref.tm_sec;
    return serverClockFrom(ymd, hms, 0, deviceNow);
}

// Differences of -1, +1 and -35 make a span of -3575 seconds, which takes a device time of
// 10:29:50 to 09:30:15.
ServerNow serverNow(int32_t hourDiff, int32_t minuteDiff, int32_t secondDiff, double deviceNow) {
    const double span = hourDiff * 3600.0 + minuteDiff * 60.0 + secondDiff;
    const std::tm at = localTime(deviceNow + span);
    return {(at.tm_year + 1900) * 10000 + (at.tm_mon + 1) * 100 + at.tm_mday, at.tm_hour, at.tm_min, at.tm_sec};
}

std::vector<uint8_t> patchRequest(int32_t offset, int16_t size, std::span<const uint8_t, 20> record) {
    quote::QuoteWriter w;
    w.text(kProductTag, kProductTagWidth);
    w.i32(offset).i16(size);
    w.raw(std::string_view(reinterpret_cast<const char*>(record.data()), record.size()));
    return w.take();
}

std::optional<std::span<const uint8_t>> decodePatchPiece(std::span<const uint8_t> answer) {
    quote::QuoteReader in(answer);
    const uint16_t length = in.at<uint16_t>(38);
    // The length at offset 38 is checked against the 40 bytes before the data, so the returned
    // span lies wholly inside the answer. It is a view: the answer's bytes must outlive it.
    if (length == 0 || answer.size() < 40u + length) return std::nullopt;
    return answer.subspan(40, length);
}

std::vector<uint8_t> hostBaseRequest() {
    quote::QuoteWriter w;
    w.u16(4600).u8(8).text("480917", 11).u32(4000).u32(4000);
    return w.take();
}

HostBaseAnswer decodeHostBase(std::span<const uint8_t> answer) {
    quote::QuoteReader in(answer);
    return {in.at<int32_t>(23), in.at<int32_t>(27), in.at<int8_t>(31)};
}

std::vector<uint8_t> realHqLoginRequest(std::string_view user, std::string_view password) {
    quote::QuoteWriter w;
    // A cut at 60 leaves at least four bytes of each 64-byte field unused.
    w.text(quote::cutUtf8(user, 60), 64);
    w.text(quote::cutUtf8(password, 60), 64);
    w.u8(0x48);
    w.raw(std::string(63, '\0'));
    return w.take();
}

std::vector<uint8_t> bridgeRequest() { return {3}; }

std::vector<uint8_t> userLoginRequest() {
    quote::QuoteWriter w;
    w.u16(4610).raw(std::string(136, '\0'));
    return w.take();
}

FlagChange decodeRealHqLogin(std::span<const uint8_t> answer) {
    quote::QuoteReader in(answer);
    // An answer too short to hold the result reads as 0 and so clears the flag too.
    if (in.at<int32_t>(kAnswerHead) < 1) return FlagChange::Clear;
    in.seek(kAnswerHead + 4);
    // The rights text follows the four-byte result. Without an "H" the flag is kept, not cleared.
    const std::string_view rights = in.cstring(64);
    return rights.find('H') != std::string_view::npos ? FlagChange::Set : FlagChange::Keep;
}

FlagChange decodeUserLogin(std::span<const uint8_t> answer) {
    quote::QuoteReader in(answer);
    return in.at<uint8_t>(kAnswerHead) == 0 ? FlagChange::Clear : FlagChange::Keep;
}

uint8_t decodeBridgeStatus(std::span<const uint8_t> answer) { return quote::QuoteReader(answer).at<uint8_t>(kAnswerHead); }

}  // namespace version_check
