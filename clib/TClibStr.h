// TClibStr: the core's byte string (code page 936 text in the core, any bytes allowed).
//
// One pointer wide. The text pointer is never NULL: an empty string points at a shared empty
// text. The length and a reference count live in front of the text, and copies share one buffer
// until one of them is changed (copy-on-write), so passing strings around costs one atomic
// increment. Copies may be used from different threads; one string object may not be written by
// two threads at once.
#pragma once

#include <cstdarg>
#include <cstring>

#include "clib/clibTypes.h"

class TClibStr {
public:
    TClibStr() noexcept;
    TClibStr(const char* text);  // NULL gives the empty string
    TClibStr(const char* bytes, int length);
    explicit TClibStr(char ch, int repeat = 1);
    TClibStr(const TClibStr& other) noexcept;
    TClibStr(TClibStr&& other) noexcept;
    ~TClibStr();

    // printf-style construction of any length.
    static TClibStr Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

    TClibStr& operator=(const TClibStr& other) noexcept;
    TClibStr& operator=(TClibStr&& other) noexcept;
    TClibStr& operator=(const char* text);  // NULL gives the empty string
    TClibStr& operator=(char ch);

    // --- reading
    int GetLength() const { return header()->nLength; }
    BOOL IsEmpty() const { return GetLength() == 0; }
    const char* GetString() const { return m_pchData; }
    operator const char*() const { return m_pchData; }
    // The byte at an index; 0 outside the text (reported).
    char GetAt(int index) const;
    char operator[](int index) const { return GetAt(index); }

    int Compare(const char* text) const;  // strcmp order; NULL compares as ""
    int CompareNoCase(const char* text) const;

    // Index of the first occurrence at or after start, -1 when absent.
    int Find(char ch, int start = 0) const;
    int Find(const char* sub, int start = 0) const;
    int ReverseFind(char ch) const;

    // Copies of a part; counts beyond the text are cut, negative counts give the empty string.
    TClibStr Left(int count) const;
    TClibStr Mid(int start) const;
    TClibStr Mid(int start, int count) const;
    TClibStr Right(int count) const;

    // --- changing (each unshares the buffer first)
    TClibStr& operator+=(const char* text) {  // NULL appends nothing
        if (text) Append(text, static_cast<int>(std::strlen(text)));
        return *this;
    }
    TClibStr& operator+=(const TClibStr& other);
    TClibStr& operator+=(char ch) {
        char* data = m_pchData;
        Header* h = header();
        int len = h->nLength;
        if (refs(h) == 1 && len < h->nCapacity) {
            data[len] = ch;
            data[len + 1] = 0;
            h->nLength = len + 1;
            return *this;
        }
        appendSlow(&ch, 1);
        return *this;
    }
    void Append(const char* bytes, int length) {
        char* data = m_pchData;
        Header* h = header();
        int len = h->nLength;
        if (refs(h) == 1 && length > 0 && length <= h->nCapacity - len &&
            (bytes > data + len || bytes + length <= data)) {
            std::memcpy(data + len, bytes, static_cast<size_t>(length));
            data[len + length] = 0;
            h->nLength = len + length;
            return;
        }
        appendSlow(bytes, length);
    }

    void Empty();
    // Replaces the byte at an index that lies inside the text; other indexes are reported.
    void SetAt(int index, char ch);
    // Every occurrence, one pass from left to right; returns the count.
    int Replace(char oldCh, char newCh);
    int Replace(const char* oldText, const char* newText);

    TClibStr& TrimRight();  // blanks, tabs, line ends
    TClibStr& TrimRight(char ch);
    TClibStr& TrimRight(const char* set);
    TClibStr& TrimLeft();
    TClibStr& TrimLeft(char ch);
    TClibStr& TrimLeft(const char* set);
    TClibStr& Trim();
    TClibStr& Trim(const char* set);

    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list args);
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // A writable buffer of at least minLength bytes plus a terminator, holding the current text.
    // After writing, ReleaseBuffer sets the length (-1: up to the first zero byte).
    char* GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1);

    // Moves the text before the first occurrence of delimiter into token and keeps the text after
    // it. When the delimiter is absent: with bTakeAll the whole text becomes the token and this
    // string empties (TRUE); otherwise nothing changes, the token empties and FALSE comes back.
    BOOL CutToken(const char* delimiter, TClibStr& token, BOOL bTakeAll);

    // --- code pages (those of clibConvertCodePage: 0, 936, 1252, 54936 GBK; 65001 UTF-8; ...)
    // A copy converted to UTF-8. Unknown code page: the empty string.
    TClibStr ToUTF8(int codePage) const;
    // Replaces the text with UTF-8 input (length -1: up to the zero) converted to the code page;
    // characters the code page cannot hold are dropped. FALSE (unchanged) for an unknown code page.
    BOOL SetFromUTF8(const char* utf8, int length, int codePage);

    // --- files
    // Replaces the text with the whole file; empty (FALSE) when it is missing or unreadable.
    BOOL LoadFromFile(const char* path);
    // Writes the bytes, replacing the file; FALSE when it cannot be opened or written.
    BOOL SaveToFile(const char* path) const;

private:
    struct Header {
        int nRefs;  // -1 for the shared empty text, which is never freed
        int nLength;
        int nCapacity;  // bytes of text room, the terminator not counted
    };
    static_assert(sizeof(Header) == 12);

    Header* header() const { return reinterpret_cast<Header*>(m_pchData) - 1; }
    // The count as other holders (on other threads) leave it: a text counted once is this one's
    // alone to change, once their last use of it has happened.
    static int refs(const Header* h) { return __atomic_load_n(&h->nRefs, __ATOMIC_ACQUIRE); }
    static char* allocate(int capacity);
    static void release(char* data) noexcept;
    void assign(const char* bytes, int length);
    // Makes the buffer unshared with room for at least capacity bytes, keeping the text.
    void reserve(int capacity);
    void setLength(int length);
    void appendSlow(const char* bytes, int length);

    char* m_pchData;
};

TClibStr operator+(const TClibStr& a, const TClibStr& b);
TClibStr operator+(const TClibStr& a, const char* b);
TClibStr operator+(const char* a, const TClibStr& b);
TClibStr operator+(const TClibStr& a, char b);
TClibStr operator+(char a, const TClibStr& b);

bool operator==(const TClibStr& a, const TClibStr& b);
bool operator==(const TClibStr& a, const char* b);
inline bool operator==(const char* a, const TClibStr& b) { return b == a; }
inline bool operator!=(const TClibStr& a, const TClibStr& b) { return !(a == b); }
inline bool operator!=(const TClibStr& a, const char* b) { return !(a == b); }
inline bool operator!=(const char* a, const TClibStr& b) { return !(b == a); }
bool operator<(const TClibStr& a, const TClibStr& b);
