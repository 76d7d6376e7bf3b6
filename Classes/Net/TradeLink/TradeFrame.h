#pragma once
// The frame of the trade link: a 20-byte head and a body. Requests carry the key=value text
// enciphered in 24-byte units; answers carry GB18030 text, plain, enciphered, deflated or both,
// as the head's flags say.
//
// Head (little-endian): 00 01 01 01 00, transfer key (u32: request kind low, window index high),
// session id (u64), 01 0D 0A. In answers byte 2 is the compressed flag and byte 3 the enciphered
// flag (1 = set; any other value is "not set").

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trade_frame {

constexpr size_t kHeadSize = 20;
constexpr uint16_t kHeartbeatKind = 0;
constexpr uint16_t kLoginKind = 1;

// makedword:high: — the kind in the low 16 bits (masked, so a negative kind never wipes the
// window index) and the window index in the high 16 bits.
uint32_t makedword(int32_t low, int32_t high);
int16_t kindOf(uint32_t transkey);
int16_t windowOf(uint32_t transkey);

// setExtendHead:Session:transkey: — appends the head. Sending is no trade activity: the
// automatic lock counts only what a person does (touches, keys, the screens' own marks), or the
// requests the screens send by themselves (a reconnection's login, the lists and figures asked
// again) would keep an unattended trade screen open.
void setExtendHead(std::vector<uint8_t>& data, uint64_t session, uint32_t transkey);

// The request text zero-filled to whole 24-byte units (none added to a whole text) and enciphered
// under the current trade key.
std::vector<uint8_t> sealBody(std::string_view text);

// Whether a caller value may go into a "F<n>=value&" request text: "&", "=", CR, LF and NUL would
// add or override fields of a format that has no escape, so such values are refused.
bool isSafeRequestValue(std::string_view value);

// Bounded head reads: a field that does not lie wholly inside a short frame reads as zero.
uint32_t readU32(const uint8_t* data, size_t length, size_t offset);
uint64_t readU64(const uint8_t* data, size_t length, size_t offset);
uint8_t readU8(const uint8_t* data, size_t length, size_t offset);

// InflateHttpBody: inflates a zlib or gzip stream (window bits 47) into `out`, at most `*capacity`
// bytes; stops at the end of the stream, at the capacity or when the input is used up. 0 with the
// produced length in `*capacity`, or -1.
int InflateHttpBody(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* capacity);

// cleanHalfCharacter:len: — zeroes every byte that does not start a whole GB18030 character (a
// byte below 0x80; a lead 0x81..0xFE followed by 0x40..0x7E or 0x80..0xFE; or the four bytes lead,
// digit, lead, digit), so that the text decoded up to the first zero ends before the first broken
// character. The quote texts clean with the same rule.
bool cleanHalfCharacter(uint8_t* bytes, int length);

// Largest inflated body accepted. An answer body is never cut short of its end, whatever its
// "Raw-Length:" says or whether it has one (a cut answer would lose rows without a sign); a body
// that inflates beyond this fails instead.
constexpr uint32_t kMaxUnsizedInflate = 64u << 20;

// The body's bytes opened by the head flags and decoded from GB18030; nothing when it cannot be
// inflated or decoded. `frame` is the whole answer frame; the body starts at `offset`.
std::optional<std::string> getDecrypt(const uint8_t* frame, size_t length, size_t offset, int rawLength);
std::optional<std::string> getDepress(const uint8_t* frame, size_t length, size_t offset, int rawLength);
std::optional<std::string> openBody(const uint8_t* frame, size_t length, int8_t enciphered, int8_t compressed,
                                    int rawLength);

}  // namespace trade_frame
