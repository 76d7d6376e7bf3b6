/*
 * Checks, stores and unpacks a broker's zip of configuration files, and fills the patch folder
 * with shipped copies where none exist. A caller compares the package on disk with the announced
 * digest, writes new pieces in order, the first with "wb" and the rest with "ab", checks again,
 * then unpacks or discards. unpack does not verify the digest itself, so that check has to come
 * first. No state is kept between calls beyond the files and the MD5 context the caller owns.
 */
#include "Classes/Net/Hub/PatchPackage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "Classes/Model/ModelPaths.h"
#include "clib/Files.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/ZipArchive.h"

namespace patch_package {

namespace {

// The configuration files that some reader takes from the patch folder; nothing else is written.
constexpr std::array<const char*, 5> kPatchable = {"rIvodu.xml", "scinfo2.ini", "timecfg.ini", "hkzsandah.xml",
                                                   "code2name.ini"};

// A package announces at most 32 bits of size; entries larger than this are not configuration.
constexpr uint64_t kMaxEntrySize = 16u << 20;

// stat follows symbolic links, so a link to a directory counts as one; a missing path gives false.
bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// write may accept fewer bytes than asked, so the loop resumes at `done`; an interrupted call is
// retried. A zero return counts as failure, which keeps the loop from spinning without progress.
bool writeAll(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string packagePath(const std::string& brokerFolder) {
    return brokerFolder.empty() ? std::string() : brokerFolder + "/T0002/" + kPackageName;
}

std::string patchFolder(const std::string& brokerFolder) {
    return brokerFolder.empty() ? std::string() : brokerFolder + "/T0002/" + kFolderName;
}

bool isNeedUpdate(const std::string& package, std::span<const uint8_t, kRecordSize> record) {
    if (package.empty()) return true;
    // The digest covers the whole file, so a download that stopped halfway differs from the
    // announced one and is fetched again.
    auto bytes = ns::readFile(package);
    if (!bytes) return true;
    const ns::MD5Digest digest = ns::md5(*bytes);
    // The digest follows the 4-byte size: 4 + 16 fills the 20-byte record exactly. The size itself
    // is not compared.
    return std::memcmp(digest.data(), record.data() + 4, digest.size()) != 0;
}

bool writePiece(const std::string& package, std::span<const uint8_t> bytes, const char* mode) {
    if (package.empty() || mode == nullptr) return false;
    // O_NOFOLLOW makes the open fail if the last path component is a symbolic link; links in
    // parent folders are still followed. With O_CREAT, "ab" also starts a file that is missing.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    if (std::strcmp(mode, "wb") == 0)
        flags |= O_TRUNC;
    else if (std::strcmp(mode, "ab") == 0)
        flags |= O_APPEND;
    else
        return false;
    int fd = ::open(package.c_str(), flags, 0600);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes);
    // close can report a write error that came late, so its failure fails the piece too. Bytes
    // already written stay in the file.
    if (::close(fd) != 0) ok = false;
    return ok;
}

void discard(const std::string& package) {
    if (!package.empty()) ::unlink(package.c_str());
}

bool isPatchableName(const std::string& name) {
    // The match is exact and case-sensitive, so "Timecfg.ini" or "sub/timecfg.ini" is not
    // accepted.
    for (const char* known : kPatchable)
        if (name == known) return true;
    return false;
}

bool unpack(const std::string& package, const std::string& folder, UnpackFlags& flags) {
    if (package.empty() || folder.empty()) return false;
    if (!isDirectory(folder) && !model::createDirectories(folder)) return false;
    ns::ZipArchive zip;
    if (!zip.open(package) || !zip.first()) return false;
    bool ok = true;
    do {
        const std::string name = zip.entryName();
        std::string target;
        // Tested before the name list so that an escaping name makes the result false, while a
        // harmless unknown name is only skipped. In this do-while, `continue` still runs
        // zip.next(), so the loop moves on to the following entry.
        if (!clibSafeJoin(folder, name, target)) {
            ns::log("WARN patch package: entry \"%@\" refused, its name leaves the patch folder", name);
            ok = false;
            continue;
        }
        if (!isPatchableName(name)) {
            ns::log("WARN patch package: entry \"%@\" is not a patchable configuration file, skipped", name);
            continue;
        }
        // Flags are set before the entry is read, so a flag says the package named the file;
        // whether everything was written is told by the return value.
        if (name == "rIvodu.xml") flags.trade = true;
        if (name == "scinfo2.ini") flags.scinfo = true;
        if (name == "timecfg.ini") flags.timecfg = true;
        if (name == "hkzsandah.xml") flags.ah = true;
        // The announced size is checked before readEntry, so an entry declared above 16 MiB is not
        // unpacked into memory.
        if (zip.uncompressedSize() > kMaxEntrySize) {
            ns::log("WARN patch package: entry \"%@\" is too large, skipped", name);
            ok = false;
            continue;
        }
        auto data = zip.readEntry();
        // The rename of an atomic write replaces a link at the target instead of writing through it.
        if (!data || !ns::atomicWrite(target, *data)) {
            ns::log("WARN patch package: entry \"%@\" could not be written", name);
            ok = false;
            continue;
        }
        if (name == "rIvodu.xml") ns::log("NOTICE patch package: the broker's trade and quote site list was replaced");
    } while (zip.next());
    return ok;
}

bool seedResource(const std::string& folder, const std::string& name, const std::string& type) {
    if (folder.empty()) return true;
    // The result is not checked here: if the folder cannot be made, the write below fails and is
    // logged.
    if (!isDirectory(folder)) model::createDirectories(folder);
    const std::string target = folder + "/" + name + "." + type;
    // A readable file ends the call, so a patched copy survives later seeding.
    if (::access(target.c_str(), R_OK) == 0) return true;
    auto shipped = model::bundleResource(name, type);
    if (!shipped) return true;
    auto bytes = ns::readFile(*shipped);
    if (bytes && !ns::atomicWrite(target, *bytes))
        ns::log("WARN patch folder: \"%@\" could not be seeded", target);
    return true;
}

// emplace replaces any digest in progress, dropping the bytes fed so far.
void Md5Init(Md5Context& context) { context.md5.emplace(); }

void Md5Update(Md5Context& context, const void* bytes, uint32_t length) {
    // Starts a digest if none is active, so an update without Md5Init does not touch an empty
    // optional.
    if (!context.md5) context.md5.emplace();
    context.md5->update(bytes, length);
}

void Md5Final(uint8_t digest[16], Md5Context& context) {
    if (!context.md5) context.md5.emplace();
    const ns::MD5Digest d = context.md5->final();
    std::memcpy(digest, d.data(), d.size());
    // Clearing the context keeps a finished digest from being extended; a later update begins a
    // new one.
    context.md5.reset();
}

}  // namespace patch_package
