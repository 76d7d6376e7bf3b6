#pragma once
// Keyed archives of the client-state models: one root object per file under one root key, every
// model field under "<class name><field name>", written atomically (temporary file, fsync, rename)
// so that a process killed during a save leaves the previous file readable.
//
// The encoding is a binary property list (libplist):
//   {"$archiver": "qor.keyed", "$version": 1, "$top": {<root key>: <object>}}
// where an object is a dictionary {"$class": <class name>, <key>: <value>, ...} and values are
// integers, reals, booleans, strings, dates, arrays of objects or arrays of strings.
//
// Decoding is forgiving by design: a missing key, or a value of another kind, decodes as 0, NO or
// absent; a file that is missing, empty, truncated or not such an archive decodes as nothing.

#include <memory>
#include <string>
#include <string_view>

#include "Classes/Model/ModelBase.h"

class ArchiveCoder;

// A model that can be stored in a keyed archive. `className()` is written with each object and
// checked when reading it back.
class Codable {
public:
    virtual ~Codable() = default;
    virtual const char* className() const = 0;
    virtual void encodeWithCoder(ArchiveCoder& coder) const = 0;
    // Reads every archived field; a field whose key is missing takes its zero value.
    virtual void initWithCoder(const ArchiveCoder& coder) = 0;
};

// The keyed fields of one object inside an archive. Cheap to copy; valid while its archive lives.
class ArchiveCoder {
public:
    explicit ArchiveCoder(void* dict) : m_dict(dict) {}

    void encodeText(const Text& value, std::string_view key);
    void encodeInt(int32_t value, std::string_view key);
    void encodeInt64(int64_t value, std::string_view key);
    void encodeFloat(float value, std::string_view key);
    void encodeDouble(double value, std::string_view key);
    void encodeBool(bool value, std::string_view key);
    void encodeDate(const DateValue& value, std::string_view key);
    void encodeTextList(const TextListRef& value, std::string_view key);

    template <class T>
    void encodeObject(const std::shared_ptr<T>& object, std::string_view key) {
        if (!object) return;
        ArchiveCoder child = addObject(key, object->className());
        object->encodeWithCoder(child);
    }

    template <class T>
    void encodeList(const ListRef<T>& list, std::string_view key) {
        if (!list) return;
        void* array = addArray(key);
        for (const auto& item : *list) {
            if (!item) continue;
            ArchiveCoder child = appendObject(array, item->className());
            item->encodeWithCoder(child);
        }
    }

    Text decodeText(std::string_view key) const;
    int32_t decodeInt(std::string_view key) const;
    int64_t decodeInt64(std::string_view key) const;
    float decodeFloat(std::string_view key) const;
    double decodeDouble(std::string_view key) const;
    bool decodeBool(std::string_view key) const;
    DateValue decodeDate(std::string_view key) const;
    TextListRef decodeTextList(std::string_view key) const;
    bool containsValue(std::string_view key) const;

    // The object stored under the key when it is of class T, else null.
    template <class T>
    std::shared_ptr<T> decodeObject(std::string_view key) const {
        void* dict = objectFor(key, T::kClassName);
        if (!dict) return nullptr;
        auto object = std::make_shared<T>();
        object->initWithCoder(ArchiveCoder(dict));
        return object;
    }

    // The list stored under the key (absent when there is none); entries of another class are skipped.
    template <class T>
    ListRef<T> decodeList(std::string_view key) const {
        void* array = arrayFor(key);
        if (!array) return nullptr;
        auto list = makeList<T>();
        for (std::size_t i = 0, n = arrayCount(array); i < n; ++i) {
            void* dict = arrayObject(array, i, T::kClassName);
            if (!dict) continue;
            auto object = std::make_shared<T>();
            object->initWithCoder(ArchiveCoder(dict));
            list->push_back(std::move(object));
        }
        return list;
    }

private:
    ArchiveCoder addObject(std::string_view key, const char* className);
    void* addArray(std::string_view key);
    ArchiveCoder appendObject(void* array, const char* className);
    void* objectFor(std::string_view key, const char* className) const;
    void* arrayFor(std::string_view key) const;
    static std::size_t arrayCount(void* array);
    static void* arrayObject(void* array, std::size_t index, const char* className);

    void* m_dict;
};

namespace model {

// Writes `root` under `rootKey` as the file's one root object, atomically. False when the file
// could not be written; the previous file then stays in place.
bool archiveRootObject(const Codable& root, std::string_view rootKey, const std::string& path);
// The same for a root that is a plain text.
bool archiveRootText(const std::string& root, std::string_view rootKey, const std::string& path);

// The root of an archive file as a coder, or nothing for a missing, empty or undecodable file.
class ArchiveFile {
public:
    static std::unique_ptr<ArchiveFile> open(const std::string& path);
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;
    const ArchiveCoder& top() const { return m_top; }

private:
    ArchiveFile(void* plist, void* top) : m_plist(plist), m_top(top) {}
    void* m_plist;
    ArchiveCoder m_top;
};

template <class T>
std::shared_ptr<T> unarchiveRootObject(const std::string& path, std::string_view rootKey) {
    auto file = ArchiveFile::open(path);
    return file ? file->top().decodeObject<T>(rootKey) : nullptr;
}

Text unarchiveRootText(const std::string& path, std::string_view rootKey);

// Writes the bytes to `path` through a temporary file in the same folder, fsync and rename.
bool atomicWrite(const std::string& path, const std::string& bytes);

// Reads a whole file; nothing when it cannot be read or exceeds `limit` bytes.
std::optional<std::string> readFile(const std::string& path, std::size_t limit = 64u << 20);

// Reports a problem with stored or shipped data (bad file, failed write) on the error log.
void logError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace model
