/*
 * Collects skipped parts as a count plus one sample text, and turns them into at most one log line
 * on destruction.
 */
#include "Classes/Model/IgnoredParts.h"

#include "Classes/Model/ModelArchive.h"

namespace model {

namespace {

constexpr size_t kExampleBytes = 80;

// At most kExampleBytes, not ending inside a UTF-8 sequence.
std::string example(std::string_view part) {
    if (part.size() <= kExampleBytes) return std::string(part);
    // The cut moves back to a lead byte: with a three-byte character at bytes 79 to 81, part[80]
    // is a continuation byte, so end becomes 79 and the whole character is dropped.
    size_t end = kExampleBytes;
    while (end > 0 && (static_cast<unsigned char>(part[end]) & 0xC0) == 0x80) --end;
    return std::string(part.substr(0, end));
}

}  // namespace

void IgnoredParts::note(std::string_view part) {
    // The count, not an empty m_first, marks the first call, so an empty first part still stays
    // the example.
    if (m_count++ == 0) m_first = example(part);
}

IgnoredParts::~IgnoredParts() {
    if (m_count == 1)
        logError("%s: %s \"%s\" ignored", m_source.c_str(), m_kind.c_str(), m_first.c_str());
    else if (m_count > 1)
        logError("%s: %s ignored %zu times, the first \"%s\"", m_source.c_str(), m_kind.c_str(), m_count,
                 m_first.c_str());
}

}  // namespace model
