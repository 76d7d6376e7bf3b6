#include "Classes/Model/ModelArchive.h"

#include "platform/foundation/AtomicFile.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* kClassKey = "$class";
// Property-list dates count from 2001-01-01 UTC.
constexpr double kPlistEpoch = 978307200.0;

plist_t dict(void* p) { return static_cast<plist_t>(p); }

std::string keyText(std::string_view key) { return std::string(key); }

plist_t item(void* d, std::string_view key) {
    return d ? plist_dict_get_item(dict(d), keyText(key).c_str()) : nullptr;
}

void put(void* d, std::string_view key, plist_t value) {
    plist_dict_set_item(dict(d), keyText(key).c_str(), value);
}

bool isClass(plist_t node, const char* className) {
    if (!node || plist_get_node_type(node) != PLIST_DICT) return false;
    plist_t cls = plist_dict_get_item(node, kClassKey);
    if (!cls || plist_get_node_type(cls) != PLIST_STRING) return false;
    char* text = nullptr;
    plist_get_string_val(cls, &text);
    bool same = text && std::strcmp(text, className) == 0;
    free(text);
    return same;
}

plist_t newObject(const char* className) {
    plist_t object = plist_new_dict();
    plist_dict_set_item(object, kClassKey, plist_new_string(className));
    return object;
}

// Numbers are stored as 64-bit integers or reals; either reads as either.
std::optional<double> number(plist_t node) {
    if (!node) return std::nullopt;
    switch (plist_get_node_type(node)) {
        case PLIST_UINT: {
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            return static_cast<double>(static_cast<int64_t>(v));
        }
        case PLIST_REAL: {
            double v = 0;
            plist_get_real_val(node, &v);
            return v;
        }
        case PLIST_BOOLEAN: {
            uint8_t v = 0;
            plist_get_bool_val(node, &v);
            return v ? 1.0 : 0.0;
        }
        default: return std::nullopt;
    }
}

int64_t integer(plist_t node) {
    if (node && plist_get_node_type(node) == PLIST_UINT) {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return static_cast<int64_t>(v);
    }
    auto v = number(node);
    if (!v || std::isnan(*v)) return 0;
    if (*v >= 9.2e18) return INT64_MAX;
    if (*v <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(*v);
}

}  // namespace

void ArchiveCoder::encodeText(const Text& value, std::string_view key) {
    if (value) put(m_dict, key, plist_new_string(value->c_str()));
}
void ArchiveCoder::encodeInt(int32_t value, std::string_view key) { encodeInt64(value, key); }
void ArchiveCoder::encodeInt64(int64_t value, std::string_view key) {
    put(m_dict, key, plist_new_uint(static_cast<uint64_t>(value)));
}
void ArchiveCoder::encodeFloat(float value, std::string_view key) { put(m_dict, key, plist_new_real(value)); }
void ArchiveCoder::encodeDouble(double value, std::string_view key) { put(m_dict, key, plist_new_real(value)); }
void ArchiveCoder::encodeBool(bool value, std::string_view key) { put(m_dict, key, plist_new_bool(value)); }

void ArchiveCoder::encodeDate(const DateValue& value, std::string_view key) {
    if (!value) return;
    double since2001 = *value - kPlistEpoch;
    double whole = std::floor(since2001);
    put(m_dict, key, plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>((since2001 - whole) * 1e6)));
}

void ArchiveCoder::encodeTextList(const TextListRef& value, std::string_view key) {
    if (!value) return;
    plist_t array = plist_new_array();
    for (const auto& text : *value) plist_array_append_item(array, plist_new_string(text.c_str()));
    put(m_dict, key, array);
}

Text ArchiveCoder::decodeText(std::string_view key) const {
    plist_t node = item(m_dict, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    char* text = nullptr;
    plist_get_string_val(node, &text);
    Text result = text ? Text(text) : std::nullopt;
    free(text);
    return result;
}

int32_t ArchiveCoder::decodeInt(std::string_view key) const {
    int64_t v = decodeInt64(key);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}
int64_t ArchiveCoder::decodeInt64(std::string_view key) const { return integer(item(m_dict, key)); }
float ArchiveCoder::decodeFloat(std::string_view key) const { return static_cast<float>(decodeDouble(key)); }
double ArchiveCoder::decodeDouble(std::string_view key) const { return number(item(m_dict, key)).value_or(0.0); }

bool ArchiveCoder::decodeBool(std::string_view key) const {
    auto v = number(item(m_dict, key));
    return v && *v != 0.0;
}

DateValue ArchiveCoder::decodeDate(std::string_view key) const {
    plist_t node = item(m_dict, key);
    if (!node || plist_get_node_type(node) != PLIST_DATE) return std::nullopt;
    int32_t sec = 0, usec = 0;
    plist_get_date_val(node, &sec, &usec);
    return kPlistEpoch + sec + usec / 1e6;
}

TextListRef ArchiveCoder::decodeTextList(std::string_view key) const {
    plist_t node = item(m_dict, key);
    if (!node || plist_get_node_type(node) != PLIST_ARRAY) return nullptr;
    auto list = std::make_shared<std::vector<std::string>>();
    for (uint32_t i = 0, n = plist_array_get_size(node); i < n; ++i) {
        plist_t entry = plist_array_get_item(node, i);
        if (!entry || plist_get_node_type(entry) != PLIST_STRING) continue;
        char* text = nullptr;
        plist_get_string_val(entry, &text);
        if (text) list->emplace_back(text);
        free(text);
    }
    return list;
}

bool ArchiveCoder::containsValue(std::string_view key) const { return item(m_dict, key) != nullptr; }

ArchiveCoder ArchiveCoder::addObject(std::string_view key, const char* className) {
    plist_t object = newObject(className);
    put(m_dict, key, object);
    return ArchiveCoder(object);
}

void* ArchiveCoder::addArray(std::string_view key) {
    plist_t array = plist_new_array();
    put(m_dict, key, array);
    return array;
}

ArchiveCoder ArchiveCoder::appendObject(void* array, const char* className) {
    plist_t object = newObject(className);
    plist_array_append_item(static_cast<plist_t>(array), object);
    return ArchiveCoder(object);
}

void* ArchiveCoder::objectFor(std::string_view key, const char* className) const {
    plist_t node = item(m_dict, key);
    return isClass(node, className) ? node : nullptr;
}

void* ArchiveCoder::arrayFor(std::string_view key) const {
    plist_t node = item(m_dict, key);
    return node && plist_get_node_type(node) == PLIST_ARRAY ? node : nullptr;
}

std::size_t ArchiveCoder::arrayCount(void* array) { return plist_array_get_size(static_cast<plist_t>(array)); }

void* ArchiveCoder::arrayObject(void* array, std::size_t index, const char* className) {
    plist_t node = plist_array_get_item(static_cast<plist_t>(array), static_cast<uint32_t>(index));
    return isClass(node, className) ? node : nullptr;
}

namespace model {

namespace {

constexpr const char* kArchiver = "qor.keyed";

struct PlistHolder {
    plist_t p;
    ~PlistHolder() { if (p) plist_free(p); }
};

bool writeArchive(plist_t top, const std::string& path) {
    PlistHolder root{plist_new_dict()};
    plist_dict_set_item(root.p, "$archiver", plist_new_string(kArchiver));
    plist_dict_set_item(root.p, "$version", plist_new_uint(1));
    plist_dict_set_item(root.p, "$top", top);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.p, &bytes, &length);
    if (!bytes) {
        logError("archive %s: encoding failed", path.c_str());
        return false;
    }
    std::string buffer(bytes, length);
    free(bytes);
    return atomicWrite(path, buffer);
}

}  // namespace

bool archiveRootObject(const Codable& root, std::string_view rootKey, const std::string& path) {
    plist_t top = plist_new_dict();
    plist_t object = newObject(root.className());
    plist_dict_set_item(top, std::string(rootKey).c_str(), object);
    ArchiveCoder coder(object);
    root.encodeWithCoder(coder);
    return writeArchive(top, path);
}

bool archiveRootText(const std::string& root, std::string_view rootKey, const std::string& path) {
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, std::string(rootKey).c_str(), plist_new_string(root.c_str()));
    return writeArchive(top, path);
}

std::unique_ptr<ArchiveFile> ArchiveFile::open(const std::string& path) {
    auto bytes = readFile(path);
    if (!bytes || bytes->empty()) return nullptr;
    static constexpr std::string_view kMagic = "bplist00";
    if (bytes->size() < kMagic.size() + 32 || std::string_view(*bytes).substr(0, kMagic.size()) != kMagic) {
        logError("archive %s: not a keyed archive, ignored", path.c_str());
        return nullptr;
    }
    plist_t root = nullptr;
    plist_from_bin(bytes->data(), static_cast<uint32_t>(bytes->size()), &root);
    PlistHolder holder{root};
    bool ok = root && plist_get_node_type(root) == PLIST_DICT;
    plist_t archiver = ok ? plist_dict_get_item(root, "$archiver") : nullptr;
    plist_t top = ok ? plist_dict_get_item(root, "$top") : nullptr;
    char* name = nullptr;
    if (archiver && plist_get_node_type(archiver) == PLIST_STRING) plist_get_string_val(archiver, &name);
    ok = ok && name && std::strcmp(name, kArchiver) == 0 && top && plist_get_node_type(top) == PLIST_DICT;
    free(name);
    if (!ok) {
        logError("archive %s: undecodable, ignored", path.c_str());
        return nullptr;
    }
    holder.p = nullptr;
    return std::unique_ptr<ArchiveFile>(new ArchiveFile(root, top));
}

ArchiveFile::~ArchiveFile() { plist_free(static_cast<plist_t>(m_plist)); }

Text unarchiveRootText(const std::string& path, std::string_view rootKey) {
    auto file = ArchiveFile::open(path);
    return file ? file->top().decodeText(rootKey) : std::nullopt;
}

bool atomicWrite(const std::string& path, const std::string& bytes) {
    if (ns::atomicWrite(path, bytes)) return true;
    logError("write %s: %s", path.c_str(), std::strerror(errno));
    return false;
}

std::optional<std::string> readFile(const std::string& path, std::size_t limit) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > limit)
        return std::nullopt;
    auto bytes = ns::readFile(path);
    if (bytes && bytes->size() > limit) return std::nullopt;
    return bytes;
}

void logError(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string line = vformat(fmt, args);
    va_end(args);
    std::fprintf(stderr, "qor_model: %s\n", line.c_str());
}

}  // namespace model
