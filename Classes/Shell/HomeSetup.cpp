/*
 * Repairs files in the home folder with independent static steps that share no state. The largest
 * step tests the core's shipped files by loading them, compares key files with the package, and
 * writes bad ones again from the package's bytes. The other steps delete leftover temporaries,
 * clear what blocks an unpack and narrow file modes. Blocked entries have to be cleared before the
 * package is unpacked over the folder. Items that cannot be repaired are passed over, and the
 * results tell the caller what was changed.
 */
#include "Classes/Shell/HomeSetup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "crypto/TPKI.h"
#include "formats/Json.h"
#include "formats/XMLCore.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/ZipArchive.h"
#include "skep/SkepPeerCrypto.h"

namespace fs = std::filesystem;

namespace {

constexpr const char kTemporaryMark[] = ".tmp.";
// Must match the suffix length the atomic writer uses, or its leftovers are no longer recognised.
constexpr size_t kTemporaryLetters = 6;

// Uses lstat, so a link to a good file does not count as regular. Such a link therefore fails
// loads and is replaced by a real file.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Something that is there but no regular file (a folder, a link, a device).
bool isInTheWay(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// A missing path counts as success. For a link, the link itself goes and its target stays.
bool removeAll(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    return !ec;
}

}  // namespace

// For "a.json.tmp.Ab12Cd" the mark is at 6, the letters start at 11, and the size must be 17. A
// mark at 0 is refused because no file name stands before it.
bool HomeSetup::isTemporaryName(const std::string& name) {
    const size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string::npos || mark == 0) return false;
    const size_t letters = mark + sizeof(kTemporaryMark) - 1;
    if (name.size() != letters + kTemporaryLetters) return false;
    for (size_t i = letters; i < name.size(); ++i) {
        // The cast matters: isalnum is undefined for negative values, which bytes of non-ASCII
        // names can be.
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

// Run this while no atomic write is under way, since a live temporary has the same kind of name. A
// missing folder gives 0.
int HomeSetup::removeStaleTemporaries(const std::string& folder) {
    int removed = 0;
    std::error_code ec;
    // Links are not followed: only the home's own files are looked at.
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        if (!isTemporaryName(it->path().filename().string())) continue;
        std::error_code gone;
        if (fs::remove(it->path(), gone)) ++removed;
    }
    if (removed) std::fprintf(stderr, "qor: removed %d stale temporary files under %s\n", removed, folder.c_str());
    return removed;
}

int HomeSetup::keepToOwner(const std::vector<std::string>& paths) {
    int narrowed = 0;
    for (const std::string& path : paths) {
        // Most are narrow already: one look each, and only the others are opened.
        struct stat seen {};
        if (::lstat(path.c_str(), &seen) != 0 || (seen.st_mode & 077) == 0) continue;
        // Opened without following a link, so the mode changed is the file's own.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // A link fails to open here, and O_NONBLOCK keeps a pipe from blocking the launch.
        if (fd < 0) continue;
        struct stat st {};
        // Type and mode are read again from the open descriptor, because the path may have changed
        // since the first look. The mask turns 0644 into 0600 and 0755 into 0700.
        if (::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && (st.st_mode & 077) != 0 &&
            ::fchmod(fd, st.st_mode & 0700) == 0)
            ++narrowed;
        ::close(fd);
    }
    if (narrowed)
        std::fprintf(stderr, "qor: %d personal file(s) or folder(s) that others could read are now their owner's only\n",
                     narrowed);
    return narrowed;
}

// Something there that is not a folder gives false, as does a folder whose listing fails.
bool HomeSetup::isEmptyFolder(const std::string& folder) {
    std::error_code ec;
    if (!fs::exists(folder, ec)) return true;
    return fs::is_directory(folder, ec) && fs::is_empty(folder, ec);
}

int HomeSetup::clearBlockedEntries(ns::ZipArchive& zip, const std::string& folder) {
    int removed = 0;
    for (bool more = zip.first(); more; more = zip.next()) {
        const std::string name = zip.entryName();
        // The name is checked before it is joined to the folder, because removeAll is recursive
        // and a name leading outside would delete there. Folder entries are skipped since a folder
        // is right in their place.
        if (name.empty() || name.back() == '/' || !ns::ZipArchive::isSafeEntryName(name)) continue;
        const std::string target = folder + "/" + name;
        if (!isInTheWay(target)) continue;
        if (removeAll(target)) {
            ++removed;
            std::fprintf(stderr, "qor: removed what stood in place of the file %s\n", target.c_str());
        }
    }
    return removed;
}

const std::vector<HomeSetup::ShippedFile>& HomeSetup::shippedFiles() {
    static const std::vector<ShippedFile> files = {
        {"home/syscfg.json", Check::Json},
        {"home/syscfg/taapi.xml", Check::EngineXml},
        {"home/cert/QOR.pfx", Check::KeyFile},
        {"home/cert/HQ.pfx", Check::KeyFile},
    };
    return files;
}

bool HomeSetup::loads(const std::string& path, Check check) {
    if (!isRegularFile(path)) return false;
    switch (check) {
        case Check::Json: {
            CJson doc;
            return doc.LoadFile(path.c_str(), 936, 936) && doc.PeekRoot() &&
                   JsonVariantGetType(doc.PeekRoot()) == JT_OBJECT;
        }
        case Check::EngineXml: {
            CXMLCore doc("TAEngine");
            if (doc.LoadFile(path.c_str(), nullptr, 936) <= 0) return false;
            return doc.FindChildNode(doc.GetRootElement(), "TAEngine") != nullptr;
        }
        case Check::KeyFile: {
            // Read as the account-service login reads a certificate: a plausible size is not enough,
            // a damaged key would end every login without a word.
            std::error_code ec;
            const auto size = fs::file_size(path, ec);
            if (ec || size < 1 || size > static_cast<uintmax_t>(SKEP_PUBLIC_KEY_ROOM)) return false;
            const std::optional<std::string> bytes = ns::readFile(path);
            // The size is compared again after reading, as the file may have changed in between;
            // this also keeps the copy below within the key buffer.
            if (!bytes || bytes->size() != size) return false;
            uint8_t key[SKEP_PUBLIC_KEY_ROOM] = {};
            std::memcpy(key, bytes->data(), bytes->size());
            return TPKI::CheckPublicKey(kKeyRSA, key);
        }
    }
    return false;
}

// Without a readable package copy there is nothing to compare, so the answer is false and a key
// that loads is kept. Moves the archive's current entry.
bool HomeSetup::differsFromPackage(ns::ZipArchive& zip, const std::string& entry, const std::string& path) {
    if (!zip.locate(entry)) return false;
    const std::optional<std::string> shipped = zip.readEntry();
    if (!shipped) return false;
    const std::optional<std::string> kept = ns::readFile(path);
    return !kept || *kept != *shipped;
}

std::vector<std::string> HomeSetup::restoreShippedFiles(const std::string& caches, const std::string& package) {
    ns::ZipArchive zip;
    // Opened before the checks because the key comparison needs it. If this fails, the load checks
    // still run and damage is still reported.
    const bool packageRead = !package.empty() && zip.open(package);
    std::vector<std::string> damaged;
    for (const ShippedFile& file : shippedFiles()) {
        const std::string path = caches + "/" + file.entry;
        // A key with one bit changed in its modulus or exponent still reads as a key, but no
        // longer pairs with the server's: every login would fail without a word. Nobody edits
        // the keys, so any difference from the package's copy is damage.
        if (!loads(path, file.check) ||
            (file.check == Check::KeyFile && packageRead && differsFromPackage(zip, file.entry, path)))
            damaged.emplace_back(file.entry);
    }
    if (damaged.empty()) return {};
    if (!packageRead) {
        for (const std::string& entry : damaged)
            std::fprintf(stderr, "qor: %s does not load and the home package cannot be read to restore it\n",
                         entry.c_str());
        return {};
    }
    std::vector<std::string> restored;
    for (const std::string& entry : damaged) {
        const std::string target = caches + "/" + entry;
        std::optional<std::string> bytes;
        if (!zip.locate(entry)) continue;  // not shipped by this package
        // Read before anything at the target is removed, so a damaged package copy leaves the
        // existing item alone.
        bytes = zip.readEntry();
        if (!bytes) {
            std::fprintf(stderr, "qor: %s does not load and its copy in the home package is damaged\n", entry.c_str());
            continue;
        }
        // A file cannot be renamed over a folder, so whatever blocks the target goes first. If
        // creating the parent fails, the write fails too and is reported below.
        if (isInTheWay(target)) removeAll(target);
        ns::FileManager::defaultManager().createDirectory(fs::path(target).parent_path().string(), true);
        if (ns::atomicWrite(target, *bytes)) {
            std::fprintf(stderr, "qor: %s did not load; restored from the home package\n", entry.c_str());
            restored.push_back(entry);
        } else {
            std::fprintf(stderr, "qor: %s does not load and cannot be written again\n", entry.c_str());
        }
    }
    return restored;
}
