/*
 * Appends one JSON string element, with the comma that separate() puts before it when needed;
 * stretches without escapes are copied in one piece.
 */
#include "SessionManager/SessionMgrBridge/JsonTextWriter.h"

void JsonTextWriter::string(std::string_view s) {
    separate();
    m_text.reserve(m_text.size() + s.size() + 2);
    m_text.push_back('"');
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The unsigned type matters: UTF-8 bytes from 0x80 up would be negative as signed char and
        // be escaped as controls.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        m_text.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': m_text.append("\\\""); break;
        case '\\': m_text.append("\\\\"); break;
        case '\n': m_text.append("\\n"); break;
        case '\r': m_text.append("\\r"); break;
        case '\t': m_text.append("\\t"); break;
        case '\b': m_text.append("\\b"); break;
        case '\f': m_text.append("\\f"); break;
        default: {
            static constexpr char kHex[] = "0123456789abcdef";
            const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            m_text.append(esc, 6);
        }
        }
    }
    m_text.append(s.data() + run, s.size() - run);
    m_text.push_back('"');
}
