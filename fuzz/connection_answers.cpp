// The connection answers of the INet and 5XH families on arbitrary bytes. The first byte chooses:
//   0: an INet touch answer and the negotiation block it carries, with its site text;
//   1: an INet key exchange answer;
//   2: a 5XH answer: head checks, then the text read as touch, key exchange and call answers
//      under the default and another separator.
// Every pointer handed out lies inside the bytes, and a refusal's text comes from the answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "taapi/InetAnswers.h"
#include "tcapi/Answers5XH.h"

namespace {

void Inside(const BYTE* p, int length, const std::vector<BYTE>& bytes) {
    if (length < 0 || (length > 0 && (p < bytes.data() || p + length > bytes.data() + bytes.size())))
        __builtin_trap();
}

void InetTouch(const std::vector<BYTE>& bytes) {
    const BYTE* body = bytes.empty() ? nullptr : bytes.data();
    const inet_answer::Touch touch = inet_answer::ReadTouch(body, static_cast<int>(bytes.size()));
    if (!touch.negotiated) return;
    Inside(touch.block, touch.blockLength, bytes);
    inet_answer::Negotiation n;
    if (!inet_answer::ReadNegotiation(touch.block, touch.blockLength, &n)) return;
    Inside(n.key, n.keyLength, bytes);
    Inside(n.signature, n.signatureLength, bytes);
    if (!n.hasSite) return;
    const inet_answer::Site site = inet_answer::ReadSite(n.site);
    if (site.host.size() > 255 || n.site.find(site.host) == std::string::npos) __builtin_trap();
}

void InetShake(const std::vector<BYTE>& bytes) {
    const BYTE* key = nullptr;
    int keyLength = 0;
    if (inet_answer::ReadShakeKey(bytes.empty() ? nullptr : bytes.data(), static_cast<int>(bytes.size()), &key,
                                  &keyLength))
        Inside(key, keyLength, bytes);
}

void FiveXH(const std::vector<BYTE>& bytes) {
    const BYTE* body = bytes.empty() ? nullptr : bytes.data();
    const int length = static_cast<int>(bytes.size());
    for (bool unsupported : {false, true}) {
        if (xh_answer::CheckHead(body, length, xh_answer::kBinaryHead, 4096, unsupported) == xh_answer::Head::kNotGateway &&
            xh_answer::RawText(body, length).size() > bytes.size())
            __builtin_trap();
    }
    const std::string text = xh_answer::Text(body, length);
    if (text.size() + xh_answer::kBinaryHead > bytes.size() && !text.empty()) __builtin_trap();
    xh_answer::TouchKey key;
    if (xh_answer::ReadTouch(text, &key) && key.key.size() > text.size()) __builtin_trap();
    for (char separator : {'|', ','}) {
        const xh_answer::Shake shake = xh_answer::ReadShake(text, separator);
        if (shake.key.size() > text.size() || shake.text.size() > text.size()) __builtin_trap();
        const xh_answer::Call call = xh_answer::ReadCall(text, separator);
        if (call.text.size() > text.size()) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 17)) return 0;
    // An exact copy, so a read past the answer's end shows under the sanitizers.
    const std::vector<BYTE> bytes(data + 1, data + size);
    switch (data[0] % 3) {
        case 0: InetTouch(bytes); break;
        case 1: InetShake(bytes); break;
        default: FiveXH(bytes); break;
    }
    return 0;
}
