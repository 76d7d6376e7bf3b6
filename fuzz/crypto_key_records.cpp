// Key records, sealed texts and signatures arrive from peers and from stored key pairs; the key
// front and the other parsers of crypto/ must refuse every malformed one without reading past it.
//
// Input: type, operation, record length (u16 little-endian), record, payload.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "crypto/TPKI.h"
#include "crypto/TSessionRender.h"
#include "crypto/UnscrambleBlob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int type = data[0] % 5;
    const int op = data[1] % 7;
    size_t recordLen = data[2] | size_t{data[3]} << 8;
    if (recordLen > size - 4) recordLen = size - 4;
    const std::vector<uint8_t> record(data + 4, data + 4 + recordLen);
    std::vector<uint8_t> payload(data + 4 + recordLen, data + size);
    const size_t len = payload.size();
    payload.resize(len + 4096);

    switch (op) {
        case 0:
            TPKI::PublicEncrypt(type, payload.data(), len, payload.size(), record);
            break;
        case 1:
            TPKI::PrivateDecrypt(type, payload.data(), len, payload.size(), record);
            break;
        case 2:
            TPKI::VerifyDigest("abc", 3, payload.data(), len, type, record, 7, false);
            TPKI::PublicDecrypt(type, payload.data(), len, payload.size(), record);
            break;
        case 3: {
            // The payload is the private record.
            TPKI::CheckKeyPair(type, record, std::vector<uint8_t>(payload.begin(), payload.begin() + len));
            break;
        }
        case 4: {
            char buf[512];
            UnscrambleBlob(payload.data(), len, recordLen, buf, sizeof buf);
            break;
        }
        case 5: {
            TSessionRender render;
            render.SetAlgorithm(type + (recordLen & 1) * 2);
            render.SetKey(record.data(), record.size());
            render.Decrypt(payload.data(), len, payload.data(), len);
            break;
        }
        default:
            TPKI::PrivateEncrypt(type, payload.data(), len, payload.size(), record);
            break;
    }
    return 0;
}
