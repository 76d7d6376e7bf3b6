// The byte layout of the INet connection answers, apart from the jobs that act on them, so that
// every read can be checked on any bytes: the touch answer (server time, then the negotiation
// block with the crypto parameters, the server key, its signature and an optional site) and the
// key exchange answer (the enciphered session key). Blocks are a 2-byte little-endian length, then
// that many bytes; every pointer handed out lies inside the bytes given.
#pragma once

#include <cstdint>
#include <string>

#include "clib/clibTypes.h"

namespace inet_answer {

struct Touch {
    uint32_t serverNow = 0;       // 0 when the answer is shorter than the time field
    bool negotiated = false;      // the negotiation block is there
    const BYTE* block = nullptr;
    int blockLength = 0;
};

// The touch answer: the client's address as the server sees it (0-15), the server time (36-39),
// then the negotiation block.
Touch ReadTouch(const BYTE* body, int length);

struct Negotiation {
    BYTE crypto[7] = {};          // the crypto parameters in the order the peer takes them
    const BYTE* key = nullptr;
    int keyLength = 0;
    const BYTE* signature = nullptr;
    int signatureLength = 0;
    bool hasSite = false;         // a site kind and its text follow
    BYTE siteKind = 0;
    std::string site;
    uint16_t sitePort = 0;        // 0 when the answer ends before it
};

// False when the parameters, the key or the signature are cut short.
bool ReadNegotiation(const BYTE* block, int length, Negotiation* out);

struct Site {
    std::string host;             // empty unless the text is exactly two fields
    uint16_t port = 0;
};

// A site text "host:port" (or "host,port"), fields trimmed, the text cut at 259 characters and
// the host at 255.
Site ReadSite(const std::string& text);

// The key exchange answer: one byte, then a block that holds the enciphered key's block.
bool ReadShakeKey(const BYTE* body, int length, const BYTE** key, int* keyLength);

}  // namespace inet_answer
