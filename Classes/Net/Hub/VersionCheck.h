#pragma once
// The housekeeping exchanges of the quote link, as bytes: the software-version request (4622, port
// 10000) and its answer with the server clock, the newest version and the announced patch package;
// the patch piece request and answer (port 3007); the host-base request (4600); and the three
// requests of the Hong Kong real-time quote login (10004 on port 10004, the bridge on 9914, the
// user login 4610 on 3005) with what their answers say.
//
// Everything here is a pure function of its arguments; the hub applies the results (EGetData).
// Answers are read with bounded reads: bytes past the end of an answer read as zero.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace version_check {

// ---- software version (4622) -------------------------------------------------------------------
struct SoftVerRequest {
    uint32_t deviceIp = 0;                // deviceIPAdress2ul
    std::array<uint8_t, 6> mac{};          // zeros without an interface
    uint32_t configVersion = 0;           // PackSoftVersion of "fversion.assversion"
    std::string clientId;                 // the fixed texts at 55 (8 bytes) and 71 (16 bytes)
    std::string clientKey;
};
// The 88-byte body.
std::vector<uint8_t> softVerRequest(const SoftVerRequest& r);

// The parts of a version answer the hub takes.
struct SoftVerAnswer {
    uint32_t serverTime = 0;  // seconds since 1970; 0 when the server sent none
    bool hasBlock = false;    // the answer holds the whole version block (else it does not decode)
    uint8_t quitFlag = 0;
    uint32_t newestVersion = 0;
    bool hasRecord = false;   // the block's used part reaches the texts and the patch record
    std::array<uint8_t, 20> record{};
    std::string major() const;  // first part of "%u.%02u.%u"
    std::string minor() const;  // second part ("05" for 5)
    uint32_t recordLength() const;
};
// `answer` is the whole answer, 18-byte answer header first.
SoftVerAnswer decodeSoftVer(std::span<const uint8_t> answer);

// The server-clock members of the hub.
struct ServerClock {
    int32_t sysYMD = 0;
    int32_t hourDiff = 0, minuteDiff = 0, secondDiff = 0;
    int16_t b_yesterday = 0;
};
// From a server moment (seconds since 1970, 0 for the device's own) against the device's current
// moment `deviceNow`: the server date and the per-component differences, each without carry.
ServerClock serverClock(uint32_t serverTime, double deviceNow);
// From a server date (yyyymmdd) and time (hhmmss) as the host-base answer gives them.
ServerClock serverClockFrom(int32_t ymd, int32_t hms, int8_t yesterday, double deviceNow);

// The server's time at the device's moment `deviceNow`: its local time shifted by the hub's
// differences taken as one span, so no field leaves its range and the date carries past midnight.
// It equals the field-wise sum of time and differences wherever that sum is a valid time.
struct ServerNow {
    int32_t ymd = 0;
    int32_t hour = 0, minute = 0, second = 0;
};
ServerNow serverNow(int32_t hourDiff, int32_t minuteDiff, int32_t secondDiff, double deviceNow);

// ---- patch pieces (3007) --------------------------------------------------------------------------
// The 42-byte body asking for `size` bytes at `offset`, with the announced record sent back.
std::vector<uint8_t> patchRequest(int32_t offset, int16_t size, std::span<const uint8_t, 20> record);
// The piece an answer carries; nothing when it announces no bytes or more bytes than it holds.
std::optional<std::span<const uint8_t>> decodePatchPiece(std::span<const uint8_t> answer);

// ---- host base (4600) ----------------------------------------------------------------------------
std::vector<uint8_t> hostBaseRequest();
struct HostBaseAnswer {
    int32_t ymd = 0, hms = 0;
    int8_t yesterday = 0;
};
HostBaseAnswer decodeHostBase(std::span<const uint8_t> answer);

// ---- Hong Kong real-time quote login ---------------------------------------------------------------
// The 192-byte login body: name and password cut to 60 bytes on a character boundary. The
// password travels as the peer requires, in the clear inside the quote link.
std::vector<uint8_t> realHqLoginRequest(std::string_view user, std::string_view password);
std::vector<uint8_t> bridgeRequest();     // one byte, 3
std::vector<uint8_t> userLoginRequest();  // 4610 and 136 zero bytes

// What an answer does to the "login wanted and not failed" flag.
enum class FlagChange { Keep, Set, Clear };
// 10004: result below 1 clears; a rights text holding "H" (within its 64 bytes) sets.
FlagChange decodeRealHqLogin(std::span<const uint8_t> answer);
// 4610: a first answer byte of 0 clears.
FlagChange decodeUserLogin(std::span<const uint8_t> answer);
// 9914: the bridge status byte.
uint8_t decodeBridgeStatus(std::span<const uint8_t> answer);

}  // namespace version_check
