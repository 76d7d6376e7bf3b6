// A writer of compact JSON arrays of texts, as the bridge hands record sets to web pages: strings
// escaped as JSON requires ("\"", "\\", control characters), non-ASCII kept as UTF-8, "/" as is.
#pragma once

#include <string>
#include <string_view>

class JsonTextWriter {
public:
    void openArray() {
        separate();
        m_text.push_back('[');
        m_first = true;
    }
    void closeArray() {
        m_text.push_back(']');
        m_first = false;
    }
    void string(std::string_view s);
    // Elements already written as JSON text by another writer ("" adds nothing).
    void raw(std::string_view elements) {
        if (elements.empty()) return;
        separate();
        m_text.append(elements);
    }
    const std::string& text() const { return m_text; }
    std::string take() { return std::move(m_text); }

private:
    void separate() {
        if (!m_first) m_text.push_back(',');
        m_first = false;
    }
    std::string m_text;
    bool m_first = true;
};
