// Reads any bytes as a packet of nested length-prefixed blocks and texts, the way the protocol
// clients walk an answer. Nothing may be read outside the written length.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "clib/CSequence.h"

namespace {

size_t walk(CSequence& seq, int depth) {
    size_t seen = 0;
    while (seq.GetRemaining() > 0) {
        BYTE kind;
        if (!seq.Read(&kind, 1)) break;
        switch (kind % 4) {
            case 0: {
                const char* text;
                if (!seq.ReadString(text)) return seen;
                seen += std::strlen(text);
                break;
            }
            case 1: {
                CSequence block;
                if (!seq.ReadBlock(block)) return seen;
                if (depth < 8) seen += walk(block, depth + 1);
                break;
            }
            case 2: {
                const char* data;
                unsigned length;
                if (!seq.ReadBlock(data, length)) return seen;
                for (unsigned i = 0; i < length; ++i) seen += static_cast<BYTE>(data[i]);
                break;
            }
            default: {
                char copy[16];
                if (!seq.ReadString(copy, sizeof copy) && !seq.Skip(1)) return seen;
                break;
            }
        }
    }
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A private copy whose size is exact, so the sanitizer sees any read past it.
    std::vector<BYTE> packet(data, data + size);
    CSequence seq(packet.data(), static_cast<int>(packet.size()), static_cast<int>(packet.size()));
    volatile size_t sink = walk(seq, 0);
    (void)sink;
    return 0;
}
