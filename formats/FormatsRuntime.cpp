// Interim bodies of the runtime seam (see FormatsRuntime.h). They follow the runtime library's
// contracts so that callers in this folder do not change when the shared library takes over.
#include "formats/FormatsRuntime.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace fmtrt {

bool IsGbkCodePage(int cp) { return cp == 0 || cp == 936 || cp == 1252 || cp == 54936; }
bool IsKnownCodePage(int cp) { return IsGbkCodePage(cp) || cp == 65001; }

namespace {

// One pair of GBK converters per thread: iconv descriptors are not shareable between threads and
// opening one per call would dominate short conversions.
struct GbkConverters {
    iconv_t toWide = iconv_open("UCS-2LE", "GBK");
    iconv_t fromWide = iconv_open("GBK", "UCS-2LE");
    ~GbkConverters() {
        if (toWide != (iconv_t)-1) iconv_close(toWide);
        if (fromWide != (iconv_t)-1) iconv_close(fromWide);
    }
};

GbkConverters& Gbk() {
    thread_local GbkConverters converters;
    return converters;
}

// Decodes one UTF-8 sequence; returns its length, 0 for a byte that starts nothing valid.
int DecodeUtf8(const unsigned char* p, const unsigned char* end, uint32_t& cp) {
    unsigned char c = p[0];
    if (c < 0x80) { cp = c; return 1; }
    int n = (c >= 0xF0 && c < 0xF5) ? 4 : (c >= 0xE0) ? 3 : (c >= 0xC2 && c < 0xE0) ? 2 : 0;
    if (n == 0 || c >= 0xF5 || end - p < n) return 0;
    uint32_t v = c & (0x7F >> n);
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        v = (v << 6) | (p[i] & 0x3F);
    }
    if ((n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF))) return 0;
    cp = v;
    return n;
}

}  // namespace

int MultiByteToWide(int cp, const char* in, int inLen, char16_t* out, int outRoom) {
    if (!in || inLen <= 0 || !IsKnownCodePage(cp)) return 0;
    const bool measure = out == nullptr;
    int written = 0;
    auto put = [&](char16_t u) {
        if (!measure) {
            if (written >= outRoom) return false;
            out[written] = u;
        }
        ++written;
        return true;
    };
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    const auto* end = p + inLen;
    if (cp == 65001) {
        while (p < end) {
            uint32_t v = 0;
            int n = DecodeUtf8(p, end, v);
            if (n == 0) { ++p; continue; }
            p += n;
            if (v > 0xFFFF) continue;  // UCS-2 holds the basic plane only
            if (!put(static_cast<char16_t>(v))) return 0;
        }
        return written;
    }
    iconv_t cd = Gbk().toWide;
    if (cd == (iconv_t)-1) return 0;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (p < end) {
        if (*p < 0x80) {
            if (!put(*p)) return 0;
            ++p;
            continue;
        }
        char16_t unit[2];
        char* src = const_cast<char*>(reinterpret_cast<const char*>(p));
        size_t srcLeft = std::min<size_t>(2, end - p);
        char* dst = reinterpret_cast<char*>(unit);
        size_t dstLeft = sizeof(unit);
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        size_t used = reinterpret_cast<const unsigned char*>(src) - p;
        if ((rc == (size_t)-1 && used == 0) || dstLeft == sizeof(unit)) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            ++p;  // undecodable byte: skipped
            continue;
        }
        for (char* u = reinterpret_cast<char*>(unit); u < dst; u += 2) {
            char16_t w;
            std::memcpy(&w, u, 2);
            if (!put(w)) return 0;
        }
        p += used;
    }
    return written;
}

int WideToMultiByte(int cp, const char16_t* in, int inLen, char* out, int outRoom) {
    if (!in || inLen <= 0 || !IsKnownCodePage(cp)) return 0;
    const bool measure = out == nullptr;
    int written = 0;
    auto put = [&](const char* bytes, int n) {
        if (!measure) {
            if (written + n > outRoom) return false;
            std::memcpy(out + written, bytes, n);
        }
        written += n;
        return true;
    };
    if (cp == 65001) {
        for (int i = 0; i < inLen; ++i) {
            uint32_t v = in[i];
            char b[3];
            int n;
            if (v < 0x80) { b[0] = char(v); n = 1; }
            else if (v < 0x800) { b[0] = char(0xC0 | (v >> 6)); b[1] = char(0x80 | (v & 0x3F)); n = 2; }
            else { b[0] = char(0xE0 | (v >> 12)); b[1] = char(0x80 | ((v >> 6) & 0x3F)); b[2] = char(0x80 | (v & 0x3F)); n = 3; }
            if (!put(b, n)) return 0;
        }
        return written;
    }
    iconv_t cd = Gbk().fromWide;
    if (cd == (iconv_t)-1) return 0;
    for (int i = 0; i < inLen; ++i) {
        if (in[i] < 0x80) {
            char c = char(in[i]);
            if (!put(&c, 1)) return 0;
            continue;
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char16_t w = in[i];
        char* src = reinterpret_cast<char*>(&w);
        size_t srcLeft = 2;
        char b[4];
        char* dst = b;
        size_t dstLeft = sizeof(b);
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == (size_t)-1) continue;  // not in GBK: skipped
        if (!put(b, int(dst - b))) return 0;
    }
    return written;
}

int XmlDecode(char* out, int outSize, const char* text, int len) {
    if (!out || outSize < 1) return 0;
    int o = 0;
    auto put = [&](char c) {
        if (o < outSize - 1) out[o++] = c;
    };
    for (int i = 0; i < len && text[i] && o < outSize - 1;) {
        char c = text[i];
        if (c != '&') {
            put(c);
            ++i;
            continue;
        }
        const char* semi = static_cast<const char*>(std::memchr(text + i, ';', len - i));
        if (!semi) break;  // a '&' without a later ';' ends the text
        const char* name = text + i + 1;
        int n = int(semi - name);
        if (n == 2 && strncasecmp(name, "lt", 2) == 0) put('<');
        else if (n == 2 && strncasecmp(name, "gt", 2) == 0) put('>');
        else if (n == 3 && strncasecmp(name, "amp", 3) == 0) put('&');
        else if (n == 4 && strncasecmp(name, "quot", 4) == 0) put('"');
        else if (n == 4 && strncasecmp(name, "apos", 4) == 0) put('\'');
        else if (n >= 2 && name[0] == '#' && (name[1] == 'x' || name[1] == 'X')) {
            if (n == 6) {
                unsigned v = 0;
                bool ok = true;
                for (int k = 2; k < 6; ++k) {
                    int d = std::isxdigit(static_cast<unsigned char>(name[k]))
                                ? (std::isdigit(static_cast<unsigned char>(name[k])) ? name[k] - '0' : (std::tolower(name[k]) - 'a' + 10))
                                : -1;
                    if (d < 0) { ok = false; break; }
                    v = v * 16 + unsigned(d);
                }
                if (ok) {
                    if (v < 0x80) put(char(v));
                    else if (v < 0x800) { put(char(0xC0 | (v >> 6))); put(char(0x80 | (v & 0x3F))); }
                    else { put(char(0xE0 | (v >> 12))); put(char(0x80 | ((v >> 6) & 0x3F))); put(char(0x80 | (v & 0x3F))); }
                }
            }
        } else if (n >= 2 && name[0] == '#') {
            bool ok = true;
            unsigned v = 0;
            for (int k = 1; k < n; ++k) {
                if (!std::isdigit(static_cast<unsigned char>(name[k]))) { ok = false; break; }
                v = v * 10 + unsigned(name[k] - '0');
            }
            if (ok) put(char(v & 0xFF));
        }
        i = int(semi - text) + 1;
    }
    out[o] = 0;
    return o;
}

void XmlEncodeAppend(std::string& out, const char* text) {
    if (!text) return;
    for (const char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if ((c >= 0x01 && c <= 0x1F) || c == '&' || c == '<' || c == '>' || c == '"') {
            char ref[8];
            int n = std::snprintf(ref, sizeof ref, "&#%d;", c);
            out.append(ref, n);
        } else {
            out.push_back(char(c));
        }
    }
}

int JsonUnescape(const char* text, char* out, int room) {
    if (!out || room < 1) return 0;
    int o = 0;
    const char* p = text ? text : "";
    while (*p && o < room - 1) {
        if (*p != '\\') {
            out[o++] = *p++;
            continue;
        }
        ++p;
        char c = *p;
        if (!c) break;
        ++p;
        char r;
        switch (c) {
            case '"': case '/': case '\\': r = c; break;
            case 'b': r = '\b'; break;
            case 'f': r = '\f'; break;
            case 'n': r = '\n'; break;
            case 'r': r = '\r'; break;
            case 't': r = '\t'; break;
            case 'u': {
                unsigned v = 0;
                int k = 0;
                for (; k < 4 && std::isxdigit(static_cast<unsigned char>(p[k])); ++k)
                    v = v * 16 + unsigned(std::isdigit(static_cast<unsigned char>(p[k])) ? p[k] - '0' : std::tolower(p[k]) - 'a' + 10);
                if (k < 4) { r = '?'; break; }
                p += 4;
                char16_t w = char16_t(v);
                char mb[4];
                int n = WideToMultiByte(936, &w, 1, mb, sizeof mb);
                for (int i = 0; i < n && o < room - 1; ++i) out[o++] = mb[i];
                continue;
            }
            default: r = '?'; break;
        }
        out[o++] = r;
    }
    out[o] = 0;
    return o;
}

namespace {
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
int B64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

int Base64Encode(const void* data, int len, char* out, int outSize) {
    const auto* p = static_cast<const unsigned char*>(data);
    if (len < 0) len = int(std::strlen(static_cast<const char*>(data)));
    int need = ((len + 2) / 3) * 4;
    if (!out || need + 1 > outSize) return -1;
    std::memset(out, 0, outSize);
    int o = 0;
    for (int i = 0; i < len; i += 3) {
        unsigned v = unsigned(p[i]) << 16;
        if (i + 1 < len) v |= unsigned(p[i + 1]) << 8;
        if (i + 2 < len) v |= p[i + 2];
        out[o++] = kB64[(v >> 18) & 63];
        out[o++] = kB64[(v >> 12) & 63];
        out[o++] = i + 1 < len ? kB64[(v >> 6) & 63] : '=';
        out[o++] = i + 2 < len ? kB64[v & 63] : '=';
    }
    return o;
}

int Base64Decode(const char* text, unsigned char* out, int outSize) {
    if (!text || !out) return -1;
    int o = 0;
    unsigned acc = 0;
    int bits = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '=') break;
        int v = B64Value(static_cast<unsigned char>(*p));
        if (v < 0) continue;  // line breaks and other noise are skipped
        acc = (acc << 6) | unsigned(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            if (o >= outSize - 1) return -1;
            out[o++] = static_cast<unsigned char>((acc >> bits) & 0xFF);
        }
    }
    if (o >= outSize) return -1;
    out[o] = 0;
    return o;
}

long StrToLong(const char* text) {
    if (!text) return 0;
    while (*text == ' ' || *text == '\t') ++text;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return std::strtol(text + 2, nullptr, 16);
    return std::strtol(text, nullptr, 10);
}

bool StrToBool(const char* text) {
    return text && (strcasecmp(text, "YES") == 0 || strcasecmp(text, "TRUE") == 0 || std::strcmp(text, "1") == 0);
}

bool WildcardMatch(const char* text, const char* pattern) {
    if (!pattern || std::strcmp(pattern, "*") == 0) return true;
    if (!text) text = "";
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*text) {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern == '?' || *pattern == *text) {
            ++pattern;
            ++text;
        } else if (star) {
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == 0;
}

void ReportVerify(const char* expression, const char* file, int line) {
    std::fprintf(stderr, "FILE:%s LINE:%d EXCEPTION: %s\n", file, line, expression);
}

bool Des3Decrypt(const char*, unsigned char*, size_t) {
    // The cipher classes are not available to this build yet; enciphered documents fail to load.
    return false;
}

class HeapList {
public:
    HeapList(size_t objectSize, size_t perBlock)
        : size_(std::max(objectSize, sizeof(void*))), perBlock_(perBlock ? perBlock : 1) {}
    ~HeapList() {
        for (void* b : blocks_) std::free(b);
    }
    void* Alloc() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!free_) {
            char* block = static_cast<char*>(std::malloc(size_ * perBlock_));
            if (!block) return nullptr;
            blocks_.push_back(block);
            for (size_t i = perBlock_; i-- > 0;) {
                void* obj = block + i * size_;
                *static_cast<void**>(obj) = free_;
                free_ = obj;
            }
        }
        void* obj = free_;
        free_ = *static_cast<void**>(obj);
        std::memset(obj, 0, size_);
        return obj;
    }
    void Free(void* obj) {
        if (!obj) return;
        std::lock_guard<std::mutex> lock(mutex_);
        *static_cast<void**>(obj) = free_;
        free_ = obj;
    }

private:
    size_t size_;
    size_t perBlock_;
    std::mutex mutex_;
    std::vector<void*> blocks_;
    void* free_ = nullptr;
};

HeapList* HeapCreate(const char*, size_t objectSize, size_t perBlock) { return new HeapList(objectSize, perBlock); }
void* HeapAlloc(HeapList* heap) { return heap ? heap->Alloc() : nullptr; }
void HeapFree(HeapList* heap, void* object) {
    if (heap) heap->Free(object);
}
void HeapDestroy(HeapList* heap) { delete heap; }

}  // namespace fmtrt
