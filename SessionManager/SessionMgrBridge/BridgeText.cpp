/*
 * Converts, unpacks and enciphers short texts for the bridge. The functions keep no state between
 * calls: the caller passes in everything but the trade and scrambling keys, which the ciphers
 * obtain themselves. Two of them lean on others, since the hexadecimal decryption reads its digit
 * pairs through HexTextToInt and the unzip helper only passes its text on. Failure shows in the
 * return value, as nullopt, an empty text, 0 or -1 depending on the function.
 */
#include "SessionManager/SessionMgrBridge/BridgeText.h"

#include <iconv.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "SessionManager/SessionMgrBridge/BitDes.h"
#include "clib/clibText.h"
#include "crypto/CBlowfish.h"
#include "crypto/CDes3.h"
#include "formats/CoreUtil.h"
#include "formats/IXStdImplV2.h"
#include "platform/sys/Settings.h"

std::optional<std::string> Utf8ToGbkString(std::string_view utf8) {
    iconv_t cd = iconv_open("GBK", "UTF8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::vector<char> out(utf8.size() * 4 + 4, 0);
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* dst = out.data();
    size_t outLeft = out.size() - 1;
    // A character GBK cannot hold (or a broken UTF-8 sequence) ends the text there.
    iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    // The length comes from how far iconv moved dst, not from a terminator, so a conversion that
    // stopped early still returns the part already written.
    return std::string(out.data(), static_cast<size_t>(dst - out.data()));
}

std::string ReplaceAllString(std::string_view text, std::string_view from, std::string_view to) {
    // An empty search text is found at every position without moving pos forward, so the loop
    // below would never end.
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    // The search resumes after the match in the source text, so inserted text is never searched
    // again: "aaa" with "aa" replaced by "b" gives "ba".
    for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
        out.append(text.substr(pos, hit - pos));
        out.append(to);
    }
    out.append(text.substr(pos));
    return out;
}

std::optional<std::string> GetPackedItemValue(CIXCommon* set, const char* key, size_t size) {
    if (!set || !key || !*key || size == 0) return std::nullopt;
    std::vector<char> field(65536, 0);
    if (!set->GetItemValueFromID(50, field.data(), static_cast<DWORD>(field.size()))) return std::nullopt;
    // The view ends at the first zero byte of the field, so the unused rest of the 64 KB is not
    // searched.
    const std::string_view packed(field.data());
    const std::string lead = std::string(key) + "=";
    size_t at = std::string_view::npos;
    for (size_t pos = 0; pos < packed.size();) {
        // pos stands only at item starts. For key "23" in "123=a,23=b" the compare fails at 0, the
        // comma at 5 moves pos to 6, and the value starts at 9.
        if (packed.compare(pos, lead.size(), lead) == 0) {
            at = pos + lead.size();
            break;
        }
        const size_t comma = packed.find(',', pos);
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    if (at == std::string_view::npos) return std::nullopt;
    // For the last item find gives npos, the largest size_t, so min falls back to the end of the
    // field.
    const size_t end = std::min(packed.find(',', at), packed.size());
    // One pass, so an escaped "#" never starts another escape.
    std::string value;
    for (size_t i = at; i < end; ++i) {
        // Each escape is three characters: i += 2 and the loop's own step pass over it. "#233D"
        // therefore becomes "#3D" and not "=".
        const std::string_view rest = packed.substr(i, 3);
        if (rest == "#3D" || rest == "#2C" || rest == "#23") {
            value += rest == "#3D" ? '=' : rest == "#2C" ? ',' : '#';
            i += 2;
        } else {
            value += packed[i];
        }
    }
    // The cut counts bytes and can split a two-byte character. With size 1 nothing is left and the
    // answer is nullopt.
    if (value.size() > size - 1) value.resize(size - 1);
    if (value.empty()) return std::nullopt;
    return value;
}

std::optional<std::string> ChangeZipBase64ToString(std::string_view base64) {
    // The view need not end in a zero byte, so it is copied into a string before its C text is
    // passed on.
    return UnzipBase64String(std::string(base64).c_str());
}

int TradePasswordCrypt(char* buffer, size_t size, bool encrypt) {
    if (!buffer || size == 0) return 0;
    CDes3 des(nullptr, 3);
    // Without a key the call ends here, before the buffer is changed.
    if (!des.HasKey()) return 0;
    std::string result;
    if (encrypt) {
        const size_t length = ::strnlen(buffer, size);
        // Rounds up to whole 24-byte units: 5 gives 24, 24 stays 24, 25 gives 48, and an empty
        // text gives 0.
        const size_t padded = (length + 23) / 24 * 24;
        // The padded text must fit below the buffer's size: it is never enciphered past its end.
        if (padded >= size) return 0;
        // The copy runs past the terminator up to the padded length, so the same text followed by
        // different leftover bytes enciphers differently.
        std::vector<uint8_t> work(buffer, buffer + padded);
        des.Encrypt(work.data(), work.size());
        // Base64 turns 24 bytes into 32 characters; the 8 extra leave room for the terminator.
        std::vector<char> text(padded * 4 / 3 + 8, 0);
        clibBase64Encode(work.data(), static_cast<int>(work.size()), text.data(), static_cast<int>(text.size()));
        result = text.data();
    } else {
        const std::string coded(buffer, ::strnlen(buffer, size));
        std::vector<uint8_t> bytes(coded.size() + 1, 0);
        const int n = clibBase64Decode(coded.c_str(), bytes.data(), static_cast<int>(bytes.size()));
        // A failed decode counts as no bytes, which ends in an empty result and a return of 1.
        const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
        // A length that is not whole units stays as decoded.
        if (count % 24 == 0) des.Decrypt(bytes.data(), count);
        result.assign(reinterpret_cast<const char*>(bytes.data()), ::strnlen(reinterpret_cast<const char*>(bytes.data()), count));
    }
    // The result was built apart because the buffer was its source. Clearing the whole buffer
    // first leaves no old bytes behind the new text, where a later encryption would pick them up
    // as padding.
    std::memset(buffer, 0, size);
    clibSnprintf(buffer, static_cast<int>(size), "%s", result.c_str());
    return 1;
}

int64_t HexTextToInt(std::string_view hex) {
    int64_t value = 0;
    for (char c : hex) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return -1;
        // Each digit shifts the value by one hexadecimal place: "1f" gives 1, then 1 * 16 + 15 =
        // 31. An empty text gives 0, and up to 15 digits always fit.
        value = value * 16 + digit;
    }
    return value;
}

std::string DesHexCrypt(std::string_view text, std::string_view key, bool encrypt) {
    const std::string keyText(key);
    if (encrypt) {
        std::vector<uint8_t> out((text.size() + 23) / 24 * 24 + 8, 0);
        // Goes in as the capacity of out and comes back as the number of enciphered bytes, which
        // the loop below prints.
        int32_t length = static_cast<int32_t>(out.size());
        if (bitdes::DesEcbEncrypt(keyText.c_str(), static_cast<int32_t>(keyText.size()),
                                  reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()),
                                  out.data(), &length) != bitdes::kOk)
            return "";
        std::string hex;
        char pair[3];
        for (int32_t i = 0; i < length; ++i) {
            std::snprintf(pair, sizeof pair, "%02x", out[static_cast<size_t>(i)]);
            hex += pair;
        }
        return hex;
    }
    if (text.empty() || text.size() % 8 != 0) return "";
    std::vector<uint8_t> bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int64_t v = HexTextToInt(text.substr(2 * i, 2));
        // HexTextToInt gives -1 for a pair such as "zz"; that byte becomes 0xFF and decryption
        // goes on.
        bytes[i] = v < 0 ? 0xFF : static_cast<uint8_t>(v);
    }
    std::vector<uint8_t> plain(text.size() + 1, 0);
    if (bitdes::DesEcbDecrypt(keyText.c_str(), static_cast<int32_t>(keyText.size()), bytes.data(),
                              static_cast<int32_t>(bytes.size()), plain.data(),
                              static_cast<int32_t>(text.size())) != bitdes::kOk)
        return "";
    // Reading up to the first zero byte drops the zero padding added when enciphering. The buffer
    // is one byte longer than the capacity passed, so a zero always follows.
    return std::string(reinterpret_cast<const char*>(plain.data()));
}

std::string BlowfishScrambleText(std::string_view text, bool hex) {
    const sys::SecretString key = sys::Settings::shared().secret("Tokens.cryptosvr_key");
    const std::string_view keyBytes = key.reveal();
    CBlowfish cipher(keyBytes.data(), keyBytes.size());
    // Without a key the answer is empty, never the text in the clear.
    if (!cipher.HasKey()) return "";
    char work[1024] = {};
    // The precision bounds the read, because a view has no terminator of its own.
    clibSnprintf(work, sizeof work, "%.*s_end", static_cast<int>(std::min<size_t>(text.size(), sizeof work)), text.data());
    // Always goes to the next multiple of 8: "abc_end" has 7 bytes and takes 8, while "abcd_end"
    // has 8 and takes 16, the last block all zeros.
    const size_t length = std::min<size_t>(std::strlen(work) / 8 * 8 + 8, sizeof work);
    cipher.Encrypt(reinterpret_cast<uint8_t*>(work), length);
    char out[2048] = {};
    if (hex) clibBinToHex(work, static_cast<int>(length), out, sizeof out);
    else clibBase64Encode(work, static_cast<int>(length), out, sizeof out);
    return out;
}
