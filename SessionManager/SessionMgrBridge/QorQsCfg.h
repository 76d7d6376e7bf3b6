// QorQsCfg: the one reader and writer of the broker configuration "syscfg/qscfg.ini" under the
// utility class's home folder (and of other INI files by path). Values are stored as bytes; a
// reader names the encoding they are decoded with (UTF-8 or GB18030). The runtime library's
// profile functions cache the files and serialise access, so any thread may use it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/foundation/Encoding.h"

class QorQsCfg {
public:
    using Text = std::optional<std::string>;

    static QorQsCfg& sharedInstance();

    // nullopt for an empty section or key, or an empty value.
    Text GetValue(const std::string& section, const std::string& key, ns::Encoding encoding) const;
    // The value, else the default ("" for none).
    std::string GetValue(const std::string& section, const std::string& key, const Text& def,
                         ns::Encoding encoding) const;
    // The same over the INI file at `path` (GetValue:domain:key:...).
    Text GetValueIn(const std::string& path, const std::string& section, const std::string& key,
                    ns::Encoding encoding) const;
    std::string GetValueIn(const std::string& path, const std::string& section, const std::string& key, const Text& def,
                         ns::Encoding encoding) const;
    // The stored bytes (GBK as stored) into a zeroed buffer, the default converted to GBK.
    void GetValueIn(const std::string& path, const std::string& section, const std::string& key, const Text& def,
                  char* buffer, size_t size) const;
    // False for an empty path, section or key, or no value; GB18030 writes the value as GBK.
    bool SetValue(const std::string& section, const std::string& key, const Text& value, ns::Encoding encoding) const;
    bool SetValueIn(const std::string& path, const std::string& section, const std::string& key, const Text& value,
                  ns::Encoding encoding) const;

    // "<home>/syscfg/qscfg.ini".
    static std::string FilePath();
};
