/*
 * Implements a copy-on-write byte string: one pointer to text, with the count, length and capacity
 * in a header in front of it. Reading works on the shared text, while a change first obtains a
 * buffer of its own through reserve, allocate or assign, writes the bytes, and lets setLength
 * store the length and terminator. Cutting and replacing build a second string and move it in. A
 * buffer is freed when its last holder releases it; the static empty text stands outside the
 * counting.
 */
#include "clib/TClibStr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "clib/CodePage.h"
#include "clib/clibReportVerify.h"

namespace {

// Laid out like Header followed by text, so header() works on the empty string too. The count of
// -1 fails every refs(h) == 1 test, which makes writers allocate instead of writing into this
// shared object.
struct EmptyText {
    int nRefs = -1;
    int nLength = 0;
    int nCapacity = 0;
    char text[4] = {};
};
EmptyText g_empty;

char* emptyData() { return g_empty.text; }

// NULL counts as length 0, so callers can pass it on without a check of their own.
int textLength(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// ---------------------------------------------------------------- storage

char* TClibStr::allocate(int capacity) {
    // One block holds header, text and terminator: capacity 10 takes 12 + 10 + 1 = 23 bytes.
    void* block = std::malloc(sizeof(Header) + static_cast<size_t>(capacity) + 1);
    if (!block) throw std::bad_alloc();
    Header* h = static_cast<Header*>(block);
    h->nRefs = 1;
    h->nLength = 0;
    h->nCapacity = capacity;
    char* data = reinterpret_cast<char*>(h + 1);
    data[0] = 0;
    return data;
}

// The empty text is recognised by address, before its count is touched.
void TClibStr::release(char* data) noexcept {
    if (data == emptyData()) return;
    Header* h = reinterpret_cast<Header*>(data) - 1;
    // Release ordering publishes this holder's last use of the text; acquire ordering lets the
    // holder that reaches zero see all those uses before it frees.
    if (__atomic_sub_fetch(&h->nRefs, 1, __ATOMIC_ACQ_REL) == 0) std::free(h);
}

// The whole text is copied, so capacity must not be less than the current length.
void TClibStr::reserve(int capacity) {
    Header* h = header();
    if (refs(h) == 1 && capacity <= h->nCapacity) return;
    int newCapacity = capacity;
    // Only a sole owner that outgrows its buffer gets spare room: going from capacity 20 to 21
    // allocates max(21, 55) = 55, which keeps repeated appends cheap. Unsharing allocates just
    // what was asked.
    if (refs(h) == 1 && capacity > h->nCapacity)
        newCapacity = std::max(capacity, h->nCapacity * 2 + 15);
    char* data = allocate(newCapacity);
    std::memcpy(data, m_pchData, static_cast<size_t>(h->nLength) + 1);
    reinterpret_cast<Header*>(data)[-1].nLength = h->nLength;
    // Old text and length are read before this, as the release may free them.
    release(m_pchData);
    m_pchData = data;
}

// The buffer must already be unshared and hold length bytes; nothing is checked here.
void TClibStr::setLength(int length) {
    header()->nLength = length;
    m_pchData[length] = 0;
}

void TClibStr::assign(const char* bytes, int length) {
    if (length <= 0) {
        Empty();
        return;
    }
    Header* h = header();
    // Reuse the buffer only when the source starts outside the current text, because memcpy must
    // not overlap. Assigning a tail of the string to itself takes the path below, which copies
    // before it releases.
    if (refs(h) == 1 && length <= h->nCapacity && (bytes < m_pchData || bytes > m_pchData + h->nLength)) {
        std::memcpy(m_pchData, bytes, static_cast<size_t>(length));
        setLength(length);
        return;
    }
    char* data = allocate(length);
    std::memcpy(data, bytes, static_cast<size_t>(length));
    release(m_pchData);
    m_pchData = data;
    setLength(length);
}

// ---------------------------------------------------------------- construction

TClibStr::TClibStr() noexcept : m_pchData(emptyData()) {}

TClibStr::TClibStr(const char* text) : m_pchData(emptyData()) { assign(text, textLength(text)); }

TClibStr::TClibStr(const char* bytes, int length) : m_pchData(emptyData()) {
    if (bytes && length > 0) assign(bytes, length);
}

// A repeat of zero or less leaves the shared empty text in place.
TClibStr::TClibStr(char ch, int repeat) : m_pchData(emptyData()) {
    if (repeat <= 0) return;
    m_pchData = allocate(repeat);
    std::memset(m_pchData, ch, static_cast<size_t>(repeat));
    setLength(repeat);
}

// Shares the buffer and counts one more holder, except for the empty text, whose count stays -1.
// Relaxed ordering is enough because other already holds a reference that keeps the buffer alive.
TClibStr::TClibStr(const TClibStr& other) noexcept : m_pchData(other.m_pchData) {
    Header* h = header();
    if (refs(h) > 0) __atomic_add_fetch(&h->nRefs, 1, __ATOMIC_RELAXED);
}

// The source falls back to the empty text, so its destructor releases nothing.
TClibStr::TClibStr(TClibStr&& other) noexcept : m_pchData(other.m_pchData) { other.m_pchData = emptyData(); }

TClibStr::~TClibStr() { release(m_pchData); }

TClibStr TClibStr::Formatted(const char* format, ...) {
    TClibStr s;
    va_list args;
    va_start(args, format);
    s.FormatV(format, args);
    va_end(args);
    return s;
}

// The copy takes its reference first; after the swap its destructor releases the old text. Two
// strings that already share a buffer, or self-assignment, need no work.
TClibStr& TClibStr::operator=(const TClibStr& other) noexcept {
    if (m_pchData != other.m_pchData) {
        TClibStr copy(other);
        std::swap(m_pchData, copy.m_pchData);
    }
    return *this;
}

// A swap, so other is left holding this string's old text rather than being emptied. Callers that
// need it empty must call Empty, as CutToken does.
TClibStr& TClibStr::operator=(TClibStr&& other) noexcept {
    std::swap(m_pchData, other.m_pchData);
    return *this;
}

TClibStr& TClibStr::operator=(const char* text) {
    assign(text, textLength(text));
    return *this;
}

TClibStr& TClibStr::operator=(char ch) {
    assign(&ch, 1);
    return *this;
}

// ---------------------------------------------------------------- reading

char TClibStr::GetAt(int index) const {
    if (!CLIB_VERIFY(index >= 0 && index < GetLength())) return 0;
    return m_pchData[index];
}

// Compares the common length as unsigned bytes, then lets the shorter text sort first: "ab"
// against "abc" gives -1. Zero bytes inside the text take part like other bytes.
static int compareBytes(const char* a, int la, const char* b, int lb) {
    int n = std::memcmp(a, b, static_cast<size_t>(std::min(la, lb)));
    if (n != 0) return n < 0 ? -1 : 1;
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

int TClibStr::Compare(const char* text) const {
    return compareBytes(m_pchData, GetLength(), text ? text : "", textLength(text));
}

// Stops at the first zero byte on either side, unlike Compare, which uses this string's full
// length.
int TClibStr::CompareNoCase(const char* text) const { return strcasecmp(m_pchData, text ? text : ""); }

// The search is bounded by the length, so it passes over zero bytes in the text, and looking for 0
// does not find the terminator.
int TClibStr::Find(char ch, int start) const {
    int len = GetLength();
    if (start < 0) start = 0;
    if (start >= len) return -1;
    const void* p = std::memchr(m_pchData + start, static_cast<unsigned char>(ch), static_cast<size_t>(len - start));
    return p ? static_cast<int>(static_cast<const char*>(p) - m_pchData) : -1;
}

int TClibStr::Find(const char* sub, int start) const {
    int len = GetLength();
    if (start < 0) start = 0;
    // A start equal to the length is allowed: an empty sub is found there, and Replace searches
    // from there after a match at the end.
    if (!sub || start > len) return -1;
    size_t n = std::strlen(sub);
    const void* p = memmem(m_pchData + start, static_cast<size_t>(len - start), sub, n);
    return p ? static_cast<int>(static_cast<const char*>(p) - m_pchData) : -1;
}

int TClibStr::ReverseFind(char ch) const {
    for (int i = GetLength() - 1; i >= 0; --i)
        if (m_pchData[i] == ch) return i;
    return -1;
}

TClibStr TClibStr::Left(int count) const {
    // The whole text is returned as a sharing copy. A negative count falls through to the
    // constructor, which yields the empty string.
    if (count >= GetLength()) return *this;
    return TClibStr(m_pchData, count);
}

TClibStr TClibStr::Mid(int start) const { return Mid(start, GetLength()); }

// A negative start moves to 0 without shortening count: on "abcdef", Mid(-2, 3) gives "abc" and
// Mid(4, 10) gives "ef". Comparing count with len - start avoids overflow in start + count.
TClibStr TClibStr::Mid(int start, int count) const {
    int len = GetLength();
    if (start < 0) start = 0;
    if (count <= 0 || start >= len) return TClibStr();
    if (count > len - start) count = len - start;
    if (start == 0 && count == len) return *this;
    return TClibStr(m_pchData + start, count);
}

TClibStr TClibStr::Right(int count) const {
    int len = GetLength();
    if (count >= len) return *this;
    if (count <= 0) return TClibStr();
    return TClibStr(m_pchData + len - count, count);
}

// ---------------------------------------------------------------- changing

void TClibStr::appendSlow(const char* bytes, int length) {
    // Takes what the inline Append turns away: shared or full buffers, sources inside the own
    // text, and empty input.
    if (!bytes || length <= 0) return;
    int len = GetLength();
    Header* h = header();
    if (refs(h) != 1 || len + length > h->nCapacity) {
        // The source may lie inside our own buffer, which reserve() may free.
        if (bytes >= m_pchData && bytes <= m_pchData + len) {
            // This second holder raises the count, so reserve must move to a new buffer and the
            // old bytes stay alive until keep goes. The source is then found again by its offset
            // in keep.
            TClibStr keep(*this);
            reserve(len + length);
            std::memcpy(m_pchData + len, keep.m_pchData + (bytes - keep.m_pchData), static_cast<size_t>(length));
            setLength(len + length);
            return;
        }
        reserve(len + length);
    }
    // A source inside the own text has to end by the text's end, so it cannot overlap the target.
    std::memcpy(m_pchData + len, bytes, static_cast<size_t>(length));
    setLength(len + length);
}

TClibStr& TClibStr::operator+=(const TClibStr& other) {
    // An empty string shares other's buffer instead of copying its bytes.
    if (IsEmpty()) return *this = other;
    Append(other.m_pchData, other.GetLength());
    return *this;
}

// Gives up the buffer together with its capacity; the next append allocates again.
void TClibStr::Empty() {
    release(m_pchData);
    m_pchData = emptyData();
}

void TClibStr::SetAt(int index, char ch) {
    if (!CLIB_VERIFY(index >= 0 && index < GetLength())) return;
    // Room is already sufficient, so this only unshares.
    reserve(GetLength());
    m_pchData[index] = ch;
}

int TClibStr::Replace(char oldCh, char newCh) {
    int len = GetLength();
    // Searching first lets a text without oldCh keep its shared buffer.
    int first = Find(oldCh);
    if (first < 0) return 0;
    if (oldCh != newCh) reserve(len);
    int count = 0;
    for (int i = first; i < len; ++i)
        if (m_pchData[i] == oldCh) {
            m_pchData[i] = newCh;
            ++count;
        }
    return count;
}

// The result grows in a separate string, so both arguments may point into this one until the final
// move. Matches do not overlap and replaced text is not searched again: "aa" to "b" in "aaa" gives
// "ba" and returns 1. A NULL newText deletes the matches.
int TClibStr::Replace(const char* oldText, const char* newText) {
    int oldLen = textLength(oldText);
    if (oldLen == 0) return 0;
    int newLen = textLength(newText);
    int pos = Find(oldText);
    if (pos < 0) return 0;
    TClibStr out;
    int count = 0;
    int from = 0;
    while (pos >= 0) {
        out.Append(m_pchData + from, pos - from);
        out.Append(newText, newLen);
        from = pos + oldLen;
        ++count;
        pos = Find(oldText, from);
    }
    out.Append(m_pchData + from, GetLength() - from);
    *this = std::move(out);
    return count;
}

namespace {
// Returns how many leading bytes remain once the dropped ones at the end are gone.
template <class Pred>
int rightKeep(const char* s, int len, Pred drop) {
    while (len > 0 && drop(s[len - 1])) --len;
    return len;
}
template <class Pred>
int leftSkip(const char* s, int len, Pred drop) {
    int i = 0;
    while (i < len && drop(s[i])) ++i;
    return i;
}
// strchr would match the set's own terminator, so a zero byte is ruled out first. A NULL set trims
// nothing.
bool inSet(const char* set, char c) { return c != 0 && set && std::strchr(set, c) != nullptr; }
}  // namespace

TClibStr& TClibStr::TrimRight() {
    int keep = rightKeep(m_pchData, GetLength(), isBlank);
    // An unchanged text skips the assignment and keeps its buffer.
    if (keep != GetLength()) *this = Left(keep);
    return *this;
}

TClibStr& TClibStr::TrimRight(char ch) {
    int keep = rightKeep(m_pchData, GetLength(), [ch](char c) { return c == ch; });
    if (keep != GetLength()) *this = Left(keep);
    return *this;
}

TClibStr& TClibStr::TrimRight(const char* set) {
    int keep = rightKeep(m_pchData, GetLength(), [set](char c) { return inSet(set, c); });
    if (keep != GetLength()) *this = Left(keep);
    return *this;
}

TClibStr& TClibStr::TrimLeft() {
    int skip = leftSkip(m_pchData, GetLength(), isBlank);
    // When everything is dropped, skip equals the length and Mid returns the empty string.
    if (skip) *this = Mid(skip);
    return *this;
}

TClibStr& TClibStr::TrimLeft(char ch) {
    int skip = leftSkip(m_pchData, GetLength(), [ch](char c) { return c == ch; });
    if (skip) *this = Mid(skip);
    return *this;
}

TClibStr& TClibStr::TrimLeft(const char* set) {
    int skip = leftSkip(m_pchData, GetLength(), [set](char c) { return inSet(set, c); });
    if (skip) *this = Mid(skip);
    return *this;
}

TClibStr& TClibStr::Trim() { return TrimRight().TrimLeft(); }

TClibStr& TClibStr::Trim(const char* set) { return TrimRight(set).TrimLeft(set); }

// Formats twice, first to measure and then to write. The measuring pass uses up its va_list, hence
// the copy. Ending args remains the caller's job.
void TClibStr::FormatV(const char* format, va_list args) {
    if (!format) {
        Empty();
        return;
    }
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A formatting error and an empty result both leave the string empty.
    if (n <= 0) {
        Empty();
        return;
    }
    char* data = allocate(n);
    std::vsnprintf(data, static_cast<size_t>(n) + 1, format, args);
    // Released only after writing, since the arguments may point into the old text.
    release(m_pchData);
    m_pchData = data;
    setLength(n);
}

void TClibStr::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void TClibStr::AppendFormat(const char* format, ...) {
    // A separate string lets the arguments refer to this string's own text.
    TClibStr tail;
    va_list args;
    va_start(args, format);
    tail.FormatV(format, args);
    va_end(args);
    *this += tail;
}

char* TClibStr::GetBuffer(int minLength) {
    // Taking the larger value protects the current text from a small minLength. Even an empty
    // string gets a real buffer here, as its count is not 1. A copy made before ReleaseBuffer
    // would share the bytes being written.
    reserve(std::max(minLength, GetLength()));
    return m_pchData;
}

void TClibStr::ReleaseBuffer(int newLength) {
    Header* h = header();
    // The shared empty text must not be written to.
    if (refs(h) < 0) return;
    if (newLength < 0) {
        // The scan includes the terminator's place, as the writer may have filled the whole
        // capacity. The caller must have left a zero byte in that range.
        const void* end = std::memchr(m_pchData, 0, static_cast<size_t>(h->nCapacity) + 1);
        newLength = static_cast<int>(static_cast<const char*>(end) - m_pchData);
    }
    if (!CLIB_VERIFY(newLength <= h->nCapacity)) newLength = h->nCapacity;
    setLength(newLength);
}

BOOL TClibStr::CutToken(const char* delimiter, TClibStr& token, BOOL bTakeAll) {
    // A NULL or empty delimiter counts as absent. With ",", the text "a,b" gives token "a" and
    // leaves "b".
    int pos = (delimiter && *delimiter) ? Find(delimiter) : -1;
    if (pos < 0) {
        if (!bTakeAll) {
            token.Empty();
            return FALSE;
        }
        token = std::move(*this);
        // The move was a swap, so this string now holds the token's old text.
        Empty();
        return TRUE;
    }
    token = Left(pos);
    *this = Mid(pos + textLength(delimiter));
    return TRUE;
}

TClibStr TClibStr::ToUTF8(int codePage) const {
    // Already UTF-8: share the buffer without converting or checking it.
    if (codePage == 65001) return *this;
    std::string out;
    if (codePage < 0 || !clibConvertCodePage(static_cast<UINT>(codePage), 65001,
                                             std::string_view(m_pchData, static_cast<size_t>(GetLength())), out))
        return TClibStr();
    return TClibStr(out.data(), static_cast<int>(out.size()));
}

BOOL TClibStr::SetFromUTF8(const char* utf8, int length, int codePage) {
    if (!utf8) length = 0;
    if (length < 0) length = textLength(utf8);
    // Converting into a separate buffer leaves the text unchanged on failure and lets utf8 point
    // into it.
    std::string out;
    if (codePage < 0 || !clibConvertCodePage(65001, static_cast<UINT>(codePage),
                                             std::string_view(utf8 ? utf8 : "", static_cast<size_t>(length)), out))
        return FALSE;
    assign(out.data(), static_cast<int>(out.size()));
    return TRUE;
}

BOOL TClibStr::LoadFromFile(const char* path) {
    Empty();
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return FALSE;
    TClibStr text;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.Append(chunk, static_cast<int>(n));
    // fread returns 0 both at the end and on an error; only ferror tells them apart, and it must
    // be asked before fclose.
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) return FALSE;
    *this = std::move(text);
    return TRUE;
}

BOOL TClibStr::SaveToFile(const char* path) const {
    FILE* f = path ? std::fopen(path, "wb") : nullptr;
    if (!f) return FALSE;
    size_t len = static_cast<size_t>(GetLength());
    bool ok = std::fwrite(m_pchData, 1, len, f) == len;
    // Closing flushes buffered bytes and can fail, so its result counts. It stands first in the
    // expression so that the file is closed even after a failed write.
    ok = (std::fclose(f) == 0) && ok;
    return ok ? TRUE : FALSE;
}

// ---------------------------------------------------------------- operators

TClibStr operator+(const TClibStr& a, const TClibStr& b) {
    // s starts out sharing a's buffer, so appending copies before it writes and a keeps its text.
    TClibStr s(a);
    s += b;
    return s;
}

TClibStr operator+(const TClibStr& a, const char* b) {
    TClibStr s(a);
    s += b;
    return s;
}

TClibStr operator+(const char* a, const TClibStr& b) {
    TClibStr s(a);
    s += b;
    return s;
}

TClibStr operator+(const TClibStr& a, char b) {
    TClibStr s(a);
    s += b;
    return s;
}

TClibStr operator+(char a, const TClibStr& b) {
    // One buffer of the whole length, rather than a one-byte string grown by b.
    const int length = b.GetLength();
    TClibStr s;
    char* data = s.GetBuffer(length + 1);
    data[0] = a;
    std::memcpy(data + 1, b.GetString(), static_cast<size_t>(length));
    // The explicit length keeps zero bytes that b may contain.
    s.ReleaseBuffer(length + 1);
    return s;
}

bool operator==(const TClibStr& a, const TClibStr& b) {
    // Copies often share one buffer, which settles equality without reading the text.
    return a.GetString() == b.GetString() ||
           compareBytes(a.GetString(), a.GetLength(), b.GetString(), b.GetLength()) == 0;
}

bool operator==(const TClibStr& a, const char* b) { return a.Compare(b) == 0; }

bool operator<(const TClibStr& a, const TClibStr& b) {
    return compareBytes(a.GetString(), a.GetLength(), b.GetString(), b.GetLength()) < 0;
}
