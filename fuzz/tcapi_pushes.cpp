// The RPC server pushes on arbitrary bytes, read by each of the three X7 parsers as a packet from
// the wire (no owner: nothing acts on users), and the bytes as an access-point address. Every
// value a parser hands out must lie inside the packet.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tcapi/PushParse.h"

namespace {

bool Get(CPushParse& parse, const char* name, ...) {
    va_list args;
    va_start(args, name);
    const bool known = parse._get(name, args);
    va_end(args);
    return known;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // An exact copy, so a read past the packet's end shows under the sanitizers.
    std::vector<uint8_t> packet(data, data + size);
    std::unique_ptr<CPushParse> parsers[] = {std::make_unique<CPushParse_X7Route>(),
                                             std::make_unique<CPushParse_X7Roam>(),
                                             std::make_unique<CPushParse_X7Chain>()};
    for (auto& parse : parsers) {
        parse->Set(packet.data(), static_cast<int>(packet.size()));
        auto inside = [&](const uint8_t* at, uint32_t length) {
            if (at && length && (at < packet.data() || at + length > packet.data() + packet.size())) __builtin_trap();
        };
        const uint8_t* body = nullptr;
        uint32_t length = 0;
        Get(*parse, "PushBody", &body, &length);
        inside(body, length);
        uint8_t type = 0;
        uint16_t function = 0;
        uint32_t org = 0;
        Get(*parse, "PushIX", &type, &function, &org, &body, &length);
        inside(body, length);
        // Texts end inside what the parser holds: reading them to their end must not run off.
        for (const char* name : {"PushUID", "PushMsg", "PushCmdDesc"}) {
            const char* text = nullptr;
            if (Get(*parse, name, &text) && text) (void)std::strlen(text);
        }
        const char *from = nullptr, *address = nullptr;
        uint64_t value = 0;
        if (Get(*parse, "PushKickOut", &from, &address, &value) && from) (void)std::strlen(from);
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    uint32_t server = 0, user = 0;
    CPushParse::DecodeAPAddress(text.c_str(), &server, &user);
    return 0;
}
