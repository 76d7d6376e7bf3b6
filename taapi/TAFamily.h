// CTAFamily: the framing of the engine's packet families, mixed into the transaction peer and used
// by the host finder and the families of the protocol clients.
//
//   11     14-byte head (version, kinds, transaction id, option length, packed and unpacked body
//          lengths, command, message type, fragment value), then the option area and the body.
//   14     12-byte request head; 16-byte answer head without option area.
//   14000  HTTP: requests carry no head; an answer is a message whose head ends at "\r\n\r\n" and
//          whose body has Content-Length bytes.
//
// Multi-byte fields are little-endian and unaligned. Every reader checks the bytes it is given
// before it trusts a length.
#pragma once

#include <cstdint>

#include "clib/clibTypes.h"

enum : uint32_t {
    TAFAMILY_NONE = 0xFFFF,
    TAFAMILY_11 = 11,
    TAFAMILY_14 = 14,
    TAFAMILY_HTTP = 14000,
};

enum : uint16_t {
    TAFAMILY11_ERROR_COMMAND = 100,
    TAFAMILY14_ERROR_COMMAND = 4200,
};

// What a packet head says.
struct TAPacketHead {
    uint32_t transId = 0;
    uint16_t command = 0;
    uint8_t msgType = 0;
    uint8_t fragment = 100;  // 100 or more: the last fragment
    int compressKind = 0;
    int encryptKind = 0;
    int headLength = 0;
    int optionLength = 0;
    int packedLength = 0;
    int unpackedLength = 0;
};

class CTAFamily {
public:
    virtual ~CTAFamily() = default;

    // Bytes of the packet that starts at data: the head's size while the head is incomplete, the
    // whole packet's once it is there (HTTP: the default until the head is complete); -1 for an
    // unknown family.
    int GetPacketSize(int defaultSize, const BYTE* data, int available) const;

    // Request heads. The head length is 14, 12 or 0 (HTTP).
    int GetRequestHeadLength() const;
    // A fresh head: version, encryption kind, transaction id, option length and command (family 11
    // also message type 0 and fragment value 100). FALSE when room is short or the family unknown.
    BOOL WriteRequestHead(BYTE* buffer, int room, int encryptKind, uint32_t transId, int optionLength,
                          uint16_t command) const;
    BOOL ReadRequestHead(const BYTE* buffer, int length, TAPacketHead* head) const;
    // Writes the kinds used by packing and both body lengths back into a request head.
    BOOL SetRequestPacking(BYTE* buffer, int length, int compressKind, int encryptKind, int packedLength,
                           int unpackedLength) const;

    // Reads an answer head (family 14 and HTTP: message type 0, last fragment). FALSE when the
    // bytes do not hold the head (or, for HTTP, the head and the binary answer's fields).
    BOOL ReadAnswerHead(const BYTE* data, int length, TAPacketHead* head) const;
    // Writes the unpacked length into an answer head's packed-length field after unpacking.
    void SetAnswerPackedLength(BYTE* data, int length, int packedLength) const;
    // The option area and body of an answer packet; FALSE when the lengths pass the bytes given.
    BOOL GetAnswerBuffers(const BYTE* data, int length, const BYTE** option, int* optionLength, const BYTE** body,
                          int* bodyLength) const;

    // TRUE when the answer belongs to the request (transaction id 0 always does). An error answer
    // gives type 4 with the server's code and text; another command type 7 with 10007, an unknown
    // family type 7 with 10006.
    bool CheckAnswer(uint16_t request, const BYTE* data, int length, int* errType, int* errCode, char* text,
                     int size) const;

    // Heads of the host finder's measuring packets (families 11 and 14 only).
    BOOL WriteProbeHead(BYTE* buffer, int room, uint8_t headVersion, int* headLength, int* optionLength) const;
    BOOL SetProbeHead(BYTE* buffer, int room, uint16_t command, int bodyLength) const;
    int GetProbeAnswerSize(const BYTE* buffer, int room, int available) const;

    uint32_t m_nFamily = TAFAMILY_NONE;
    uint32_t m_nFamilyValue = 0;
    uint8_t m_nHeadVersion = 0;

private:
    BOOL ReadHttpHead(const BYTE* data, int length, TAPacketHead* head) const;
};
