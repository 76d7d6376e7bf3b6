// Adapters from the formats code to the runtime library and the cipher classes.
#include "formats/FormatsRuntime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "clib/CodePage.h"
#include "clib/THeapList.h"
#include "clib/XLog.h"
#include "clib/clibReportVerify.h"
#include "clib/clibText.h"
#include "crypto/CDes3.h"

namespace fmtrt {

bool IsGbkCodePage(int cp) { return cp == 0 || cp == 936 || cp == 1252 || cp == 54936; }
bool IsKnownCodePage(int cp) { return IsGbkCodePage(cp) || cp == 65001; }

int MultiByteToWide(int cp, const char* in, int inLen, char16_t* out, int outRoom) {
    if (!in || inLen <= 0 || !IsKnownCodePage(cp)) return 0;
    // Without an output buffer the room is forced to 0, which makes the call report the size
    // needed, whatever outRoom says.
    return MultiByteToWideChar(UINT(cp), 0, in, inLen, reinterpret_cast<WCHAR*>(out), out ? outRoom : 0);
}

int WideToMultiByte(int cp, const char16_t* in, int inLen, char* out, int outRoom) {
    if (!in || inLen <= 0 || !IsKnownCodePage(cp)) return 0;
    return WideCharToMultiByte(UINT(cp), 0, reinterpret_cast<const WCHAR*>(in), inLen, out, out ? outRoom : 0,
                               nullptr, nullptr);
}

int XmlDecode(char* out, int outSize, const char* text, int len) { return clibXmlDecode(out, outSize, text, len); }

void XmlEncodeAppend(std::string& out, const char* text) {
    if (!text || !*text) return;
    size_t len = std::strlen(text);
    size_t at = out.size();
    // Every byte takes at most six ("&#31;" and friends), so nothing is ever cut.
    out.resize(at + 6 * len + 1);
    int n = clibXmlEncode(out.data() + at, int(6 * len + 1), text);
    // Gives back the room not used: appending "abc" reserves 19 bytes and keeps 3. A failed
    // encoding leaves out as it was before the call.
    out.resize(at + size_t(n > 0 ? n : 0));
}

int JsonUnescape(const char* text, char* out, int room) { return clibJsonUnescape(text, out, room); }

int Base64Encode(const void* data, int len, char* out, int outSize) {
    return clibBase64Encode(data, len, out, outSize);
}

int Base64Decode(const char* text, unsigned char* out, int outSize) { return clibBase64Decode(text, out, outSize); }

long StrToLong(const char* text) { return clibStrToLong(text); }
// The runtime answers with an int-like BOOL; comparing with FALSE turns any nonzero value into
// true.
bool StrToBool(const char* text) { return clibStrToBool(text) != FALSE; }
bool WildcardMatch(const char* text, const char* pattern) { return clibWildcardMatch(text, pattern) != FALSE; }

bool ReadDocumentFile(const char* path, std::vector<char>& bytes) {
    bytes.clear();
    if (!path) return false;
    // Not blocking: a pipe in the file's place must not hold the open.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;  // a missing file is an ordinary case, not logged
    struct stat st {};
    // Holds the reason and also serves as the failure flag, so that the descriptor is closed on
    // one path before anything is logged.
    const char* refused = nullptr;
    if (::fstat(fd, &st) != 0) {
        refused = "cannot be examined";
    } else if (!S_ISREG(st.st_mode)) {
        refused = "is not a regular file";
    } else if (static_cast<uint64_t>(st.st_size) > kMostDocumentBytes) {
        refused = "is larger than a document may be";
    } else {
        // The extra byte is for the closing zero. The size comes from fstat, so bytes added to the
        // file while it is being read are not picked up.
        bytes.resize(static_cast<size_t>(st.st_size) + 1, 0);
        size_t got = 0;
        while (got < static_cast<size_t>(st.st_size)) {
            const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(st.st_size) - got);
            // A read interrupted by a signal has moved no bytes and is simply repeated; a short
            // read goes round again from got.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // A file that shrank while read keeps what was there.
        bytes.resize(got + 1);
        // The vector's own size includes this zero: a 5-byte file leaves six elements and an empty
        // file one, so the document's length is size() - 1.
        bytes[got] = 0;
    }
    ::close(fd);
    if (refused) {
        XLOG(XLOG_WARN, 0, "document %s %s; not read", path, refused);
        bytes.clear();
        return false;
    }
    return true;
}

// The runtime takes the file and line first and the expression last, the reverse of this
// function's order.
void ReportVerify(const char* expression, const char* file, int line) { clibReportVerify(file, line, expression); }

bool Des3Decrypt(const char* keyText, unsigned char* data, size_t len) {
    CDes3 cipher(keyText, 3);
    // Decrypts over the caller's bytes, so the encrypted form is gone afterwards; a caller that
    // still needs it must keep a copy.
    return cipher.Decrypt(data, len);
}

HeapList* HeapCreate(const char* name, size_t objectSize, size_t perBlock) {
    // Both sizes are narrowed to int here, so an object size or a block count beyond INT_MAX must
    // not be passed.
    return THeapList::CreateInstance(name, 0, 1, int(perBlock), int(objectSize), 0, TRUE, nullptr);
}

void* HeapAlloc(HeapList* heap) {
    if (!heap) return nullptr;
    void* obj = heap->Alloc();
    // Clears the heap's full unit, whose size the heap itself knows, so nothing left in the slot
    // from earlier use shows through. A failed allocation is passed on as null.
    if (obj) std::memset(obj, 0, size_t(heap->GetUnitSize()));
    return obj;
}

void HeapFree(HeapList* heap, void* object) {
    if (heap) heap->Free(object);
}

void HeapDestroy(HeapList* heap) { THeapList::DestroyInstance(heap); }

}  // namespace fmtrt
