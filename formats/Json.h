// The core's JSON document: one root value with a lenient parser and a writer.
//
// The parser accepts JSON in UTF-8, UTF-16 or the local code page and builds a tree whose texts
// are in the target code page (GBK at every call site of the core). It is lenient on purpose,
// because peers and stored files rely on it: colons and commas between items are optional, keys
// and strings may use single quotes, keys may be bare tokens, numbers are kept as their text, and
// quoted strings inside arrays lose the blanks at their ends (they are read as key tokens) while
// member values keep them. A trailing comma is an error. Nesting deeper than
// CJson::kMaxDepth fails the parse, so hostile input cannot exhaust the stack.
#pragma once

#include <cstddef>
#include <string>

#include "formats/JsonVariant.h"

class CJson {
public:
    static constexpr int kMaxDepth = 1000;

    CJson() = default;
    explicit CJson(int rootType);
    virtual ~CJson();
    CJson(const CJson&) = delete;
    CJson& operator=(const CJson&) = delete;

    // The root, made an empty object first when the document has none. Borrowed: the document
    // keeps its reference.
    JsonVariant* GetRoot();
    JsonVariant* PeekRoot() const { return m_pRoot; }

    // Drops the old root first; on failure the document has no root.
    bool Parse(const char* buffer, int len, int srcCodePage, int dstCodePage);
    bool LoadFile(const char* path, int srcCodePage, int dstCodePage);
    // Writes the root (null when there is none). A null buffer only measures, scaled for the
    // target code page. No terminating zero is added.
    bool Write(int compact, char* buffer, size_t size, size_t* outLen, int dstCodePage, int srcCodePage);

private:
    bool ParseText(const char* text, const char* end);

    JsonVariant* m_pRoot = nullptr;
};

// Parses a text (or counted buffer) into a value with one reference for the caller; null when it
// does not parse.
JsonVariant* JsonVariantParse(const char* text, int srcCodePage, int dstCodePage);
JsonVariant* JsonVariantParseBuffer(const char* buffer, int len, int srcCodePage, int dstCodePage);

// Holds one reference on a value and releases it when going out of scope or given another.
class JsonVariantPtr {
public:
    JsonVariantPtr() = default;
    JsonVariantPtr(JsonVariant* value) : m_p(value) {}  // takes over the caller's reference
    ~JsonVariantPtr() { JsonVariantReleasePtr(&m_p); }
    JsonVariantPtr(const JsonVariantPtr&) = delete;
    JsonVariantPtr& operator=(const JsonVariantPtr&) = delete;
    JsonVariantPtr(JsonVariantPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    JsonVariantPtr& operator=(JsonVariant* value) {
        if (value != m_p) {
            JsonVariantReleasePtr(&m_p);
            m_p = value;
        }
        return *this;
    }
    operator JsonVariant*() const { return m_p; }
    JsonVariant* Get() const { return m_p; }
    JsonVariant* Detach() {
        JsonVariant* v = m_p;
        m_p = nullptr;
        return v;
    }

private:
    JsonVariant* m_p = nullptr;
};
