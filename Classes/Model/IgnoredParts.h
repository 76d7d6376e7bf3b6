#pragma once
// The parts of one damaged input that a reader skips, reported once when the reading ends: how
// many, and the first of them as an example. A damaged file of a million lines costs one log line,
// not a million.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace model {

class IgnoredParts {
public:
    // `source` names the input (a path); `kind` the part ("session line").
    IgnoredParts(std::string source, std::string kind) : m_source(std::move(source)), m_kind(std::move(kind)) {}
    ~IgnoredParts();
    IgnoredParts(const IgnoredParts&) = delete;
    IgnoredParts& operator=(const IgnoredParts&) = delete;

    // One more part skipped; the first one's text is kept (cut at 80 bytes) for the report.
    void note(std::string_view part);
    size_t count() const { return m_count; }

private:
    std::string m_source, m_kind, m_first;
    size_t m_count = 0;
};

}  // namespace model
