#pragma once
// Byte coders over caller-owned C buffers. Neither ever writes past `destlen` bytes or reads past
// `rawlen`; a failure answers -1.
//
//   uuencode      standard Base64 (despite its name): "A"–"Z", "a"–"z", "0"–"9", "+", "/", "="
//                 padding; the encoder ends its text with a zero byte that must fit.
//   escapeencode  two bytes per input byte: the escape byte 0x5C, then the byte itself; the
//                 output ends with a zero byte. Nothing of the system calls it.

#include <cstdint>

class uuencode {
public:
    // The length of the text written (without its zero byte), or -1 when a group of four
    // characters or the zero byte would not fit. An empty input gives "" and 0.
    int32_t UU_Encode(const uint8_t* raw, uint32_t rawlen, char* destbuf, int32_t destlen) const;
    // The number of bytes written (no terminator), or -1 for a group that holds a zero byte, a
    // character outside the alphabet, more than two "=", "=" anywhere but at the end of the text,
    // a short last group, or bytes that would pass the capacity. A length below 1 gives 0.
    int32_t UU_Decode(const char* raw, int32_t rawlen, uint8_t* destbuf, int32_t destlen) const;
};

class escapeencode {
public:
    static constexpr uint8_t kEscape = 0x5C;
    // The length written (2 per input byte, without the zero byte), or -1 when two more bytes or
    // the zero byte would not fit. An empty input gives 0.
    int32_t ESCAPE_Encode(const uint8_t* raw, uint32_t rawlen, char* destbuf, int32_t destlen) const;
};
