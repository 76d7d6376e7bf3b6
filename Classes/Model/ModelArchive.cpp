/*
 * Maps model fields to a keyed archive and moves whole archives to and from disk. On saving, the
 * root value goes into a one-entry dictionary, is serialized in memory and then written
 * atomically; the coder calls back into each model through Codable, which wraps it in an
 * ArchiveCoder. Loading runs the other way and registers the model classes first. Failures show up
 * as false, nil or absent results, not as exceptions raised here.
 */
#include "Classes/Model/ModelArchive.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/foundation/Array.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchive.h"

// The ArchiveCoder only points to the platform coder and lives for this call, so a model must not
// keep it.
void Codable::encodeWithCoder(ns::Coder& coder) const {
    ArchiveCoder fields(coder);
    encodeFields(fields);
}

void Codable::initWithCoder(ns::Coder& coder) {
    ArchiveCoder fields(coder);
    decodeFields(fields);
}

void ArchiveCoder::encodeText(const Text& value, std::string_view key) {
    // An absent text writes no key and so decodes as absent again, while an empty text is written
    // and stays distinct from it.
    if (value) m_coder->encodeObject(ns::Value(*value), key);
}

void ArchiveCoder::encodeDate(const DateValue& value, std::string_view key) {
    if (value) m_coder->encodeObject(ns::Value(ns::Date(*value)), key);
}

void ArchiveCoder::encodeTextList(const TextListRef& value, std::string_view key) {
    // An absent list writes nothing, but an empty one writes an empty array, so both states
    // survive a round trip.
    if (!value) return;
    auto array = ns::Array::make();
    for (const auto& text : *value) array->add(ns::Value(text));
    m_coder->encodeObject(ns::Value(array), key);
}

Text ArchiveCoder::decodeText(std::string_view key) const { return m_coder->decodeObject(key).string(); }

DateValue ArchiveCoder::decodeDate(std::string_view key) const {
    auto date = m_coder->decodeObject(key).date();
    return date ? DateValue(date->timeIntervalSince1970()) : std::nullopt;
}

// Entries that are not texts are skipped, so the list can be shorter than the stored array and
// positions can shift.
TextListRef ArchiveCoder::decodeTextList(std::string_view key) const {
    ns::ArrayRef array = m_coder->decodeObject(key).array();
    if (!array) return nullptr;
    auto list = std::make_shared<std::vector<std::string>>();
    for (const auto& value : *array)
        if (auto text = value.string()) list->push_back(*text);
    return list;
}

namespace model {

// The bytes are complete before the file is touched; when serialization fails, the write is not
// attempted.
bool archiveRootValue(const ns::Value& root, std::string_view rootKey, const std::string& path, mode_t mode) {
    auto top = ns::Dictionary::make();
    top->setObject(root, ns::Value(rootKey));
    const std::optional<std::string> bytes = ns::archivedData(ns::Value(top));
    if (bytes && ns::atomicWrite(path, *bytes, mode)) return true;
    logError("archive %s could not be written: %s", path.c_str(), std::strerror(errno));
    return false;
}

// A null root returns false without a log line and leaves an existing file alone, so saving null
// does not delete stored data.
bool archiveRootObject(const std::shared_ptr<Codable>& root, std::string_view rootKey, const std::string& path) {
    return root && archiveRootValue(ns::Value(root), rootKey, path);
}

bool archiveRootText(const std::string& root, std::string_view rootKey, const std::string& path) {
    return archiveRootValue(ns::Value(root), rootKey, path);
}

ns::Value unarchiveRoot(const std::string& path, std::string_view rootKey) {
    // Has to come before decoding, because the reader can only create objects of classes it knows.
    registerArchivableModels();
    struct stat st {};
    // A missing or empty file is a normal first start and returns nil silently; only a file with
    // content that can't be decoded reaches the log.
    if (::stat(path.c_str(), &st) != 0 || st.st_size == 0) return {};
    ns::Value top = ns::unarchiveObjectWithFile(path);
    ns::DictRef dict = top.dictionary();
    if (!dict) {
        logError("archive %s is not readable, ignored", path.c_str());
        return {};
    }
    return dict->objectForKey(ns::Value(rootKey));
}

Text unarchiveRootText(const std::string& path, std::string_view rootKey) { return unarchiveRoot(path, rootKey).string(); }

bool atomicWrite(const std::string& path, const std::string& bytes) {
    if (ns::atomicWrite(path, bytes)) return true;
    logError("write %s: %s", path.c_str(), std::strerror(errno));
    return false;
}

std::optional<std::string> readFile(const std::string& path, std::size_t limit) {
    struct stat st {};
    // The size is tested before reading so that an oversized file is never loaded, and
    // directories, pipes and devices are refused. A file of exactly limit bytes is accepted.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > limit)
        return std::nullopt;
    auto bytes = ns::readFile(path);
    // Tested again because the file may have grown between stat and the read.
    if (bytes && bytes->size() > limit) return std::nullopt;
    return bytes;
}

void logError(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string line = vformat(fmt, args);
    va_end(args);
    ns::logLine("qor_model: " + line);
}

}  // namespace model
