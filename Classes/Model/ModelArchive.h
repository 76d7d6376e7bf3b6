#pragma once
// Keyed archives of the client-state models, over the platform's keyed archiver: one root object
// per file, kept in the file's root dictionary under the file's root key ("ClientLoginInfo", ...),
// every model field under "<class name><field name>". Writes are atomic, so a process killed
// during a save leaves the previous file readable.
//
// Decoding is forgiving by design: a missing key, or a value of another kind, decodes as 0, NO or
// absent; a file that is missing, empty, truncated or not such an archive decodes as nothing.

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "Classes/Model/ModelBase.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Coder.h"
#include "platform/foundation/Value.h"

class ArchiveCoder;

// A model that can be stored in a keyed archive. Models write and read their fields through the
// typed helpers of `ArchiveCoder`.
class Codable : public ns::Coding {
public:
    virtual void encodeFields(ArchiveCoder& coder) const = 0;
    // Reads every archived field; a field whose key is missing takes its zero value.
    virtual void decodeFields(const ArchiveCoder& coder) = 0;

    void encodeWithCoder(ns::Coder& coder) const final;
    void initWithCoder(ns::Coder& coder) final;
};

// Typed access to the keyed fields of one object: texts that may be absent, dates, and lists of
// models or texts on top of the platform coder.
class ArchiveCoder {
public:
    explicit ArchiveCoder(ns::Coder& coder) : m_coder(&coder) {}

    void encodeText(const Text& value, std::string_view key);
    void encodeInt(int32_t value, std::string_view key) { m_coder->encodeInt(value, key); }
    void encodeInt64(int64_t value, std::string_view key) { m_coder->encodeInt64(value, key); }
    void encodeFloat(float value, std::string_view key) { m_coder->encodeFloat(value, key); }
    void encodeDouble(double value, std::string_view key) { m_coder->encodeDouble(value, key); }
    void encodeBool(bool value, std::string_view key) { m_coder->encodeBool(value, key); }
    void encodeDate(const DateValue& value, std::string_view key);
    void encodeTextList(const TextListRef& value, std::string_view key);

    template <class T>
    void encodeObject(const std::shared_ptr<T>& object, std::string_view key) {
        if (object) m_coder->encodeObject(ns::Value(object), key);
    }

    template <class T>
    void encodeList(const ListRef<T>& list, std::string_view key) {
        if (!list) return;
        auto array = ns::Array::make();
        for (const auto& item : *list)
            if (item) array->add(ns::Value(item));
        m_coder->encodeObject(ns::Value(array), key);
    }

    Text decodeText(std::string_view key) const;
    int32_t decodeInt(std::string_view key) const { return m_coder->decodeInt(key); }
    int64_t decodeInt64(std::string_view key) const { return m_coder->decodeInt64(key); }
    float decodeFloat(std::string_view key) const { return m_coder->decodeFloat(key); }
    double decodeDouble(std::string_view key) const { return m_coder->decodeDouble(key); }
    bool decodeBool(std::string_view key) const { return m_coder->decodeBool(key); }
    DateValue decodeDate(std::string_view key) const;
    TextListRef decodeTextList(std::string_view key) const;

    // The object stored under the key when it is of class T, else null.
    template <class T>
    std::shared_ptr<T> decodeObject(std::string_view key) const {
        return m_coder->decodeObject(key).template objectAs<T>();
    }

    // The list stored under the key (absent when there is none); entries of another class are skipped.
    template <class T>
    ListRef<T> decodeList(std::string_view key) const {
        ns::ArrayRef array = m_coder->decodeObject(key).array();
        if (!array) return nullptr;
        auto list = makeList<T>(array->count());
        for (const auto& value : *array)
            if (auto item = value.template objectAs<T>()) list->push_back(std::move(item));
        return list;
    }

private:
    ns::Coder* m_coder;
};

namespace model {

// Makes the model classes known to the archive reader (once per process).
void registerArchivableModels();

// Writes `root` under `rootKey` as the file's root object, atomically. False when the file could
// not be written; the previous file then stays in place.
bool archiveRootObject(const std::shared_ptr<Codable>& root, std::string_view rootKey, const std::string& path);
// The same for a root that is a plain text.
bool archiveRootText(const std::string& root, std::string_view rootKey, const std::string& path);
// The same for any root value, with the file's mode (0600 for what only its owner may read); the
// write replaces an older file's mode too.
bool archiveRootValue(const ns::Value& root, std::string_view rootKey, const std::string& path, mode_t mode = 0666);

// The value under `rootKey` in an archive file; nil for a missing, empty or undecodable file.
ns::Value unarchiveRoot(const std::string& path, std::string_view rootKey);

template <class T>
std::shared_ptr<T> unarchiveRootObject(const std::string& path, std::string_view rootKey) {
    return unarchiveRoot(path, rootKey).template objectAs<T>();
}

Text unarchiveRootText(const std::string& path, std::string_view rootKey);

// Writes the bytes to `path` through a temporary file in the same folder, fsync and rename.
bool atomicWrite(const std::string& path, const std::string& bytes);

// Reads a whole file; nothing when it cannot be read or exceeds `limit` bytes.
std::optional<std::string> readFile(const std::string& path, std::size_t limit = 64u << 20);

// Reports a problem with stored or shipped data (bad file, failed write) on the application log.
void logError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace model
