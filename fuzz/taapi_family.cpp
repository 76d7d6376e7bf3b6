// Answer heads of every packet family, as they arrive from a server: the first byte picks the
// family, the rest is the packet. No read may pass the bytes given.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "taapi/TAFamily.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const uint32_t kFamilies[] = {TAFAMILY_11, TAFAMILY_14, TAFAMILY_HTTP, TAFAMILY_NONE};
    CTAFamily family;
    family.m_nFamily = kFamilies[data[0] % 4];
    // A copy of exactly the packet's bytes, so the sanitizer sees any overrun.
    std::vector<BYTE> packet(data + 1, data + size);
    const BYTE* bytes = packet.empty() ? nullptr : packet.data();
    int length = static_cast<int>(packet.size());
    family.GetPacketSize(512, bytes, length);
    family.GetProbeAnswerSize(bytes, length, length);
    TAPacketHead head;
    family.ReadAnswerHead(bytes, length, &head);
    const BYTE* option;
    const BYTE* body;
    int optionLength, bodyLength;
    if (family.GetAnswerBuffers(bytes, length, &option, &optionLength, &body, &bodyLength)) {
        volatile BYTE sink = 0;
        for (int i = 0; i < bodyLength; ++i) sink = sink ^ body[i];
        for (int i = 0; i < optionLength; ++i) sink = sink ^ option[i];
    }
    int type, code;
    char text[64];
    family.CheckAnswer(1, bytes, length, &type, &code, text, sizeof(text));
    return 0;
}
