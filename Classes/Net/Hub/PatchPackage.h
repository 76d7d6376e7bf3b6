#pragma once
// The broker's patch package and the patch folder it is unpacked into.
//
// The broker ships changed configuration files as one zip package, "sFxv.Patch.zip", fetched in
// pieces over the quote link into the broker folder ("<broker>/T0002/sFxv.Patch.zip") and unpacked
// into "<broker>/T0002/iPadpatch", where the configuration readers look for the patched files. At
// start-up the folder is seeded with the shipped copies of the files the readers expect there.
//
// The package comes from an unauthenticated quote server, so unpacking is guarded: the whole
// file's MD5 must equal the digest the version answer announced, and only the configuration files
// some reader takes from the patch folder are written, each by its plain name inside the folder
// (an entry with a path, "..", an absolute name or control bytes is refused, never followed).
//
// Functions take the broker folder as `localCache::brokerFolder()` gives it; they keep no state.
// Callers serialise them (the shell fetches one piece at a time and unpacks after the last).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/foundation/MD5.h"

namespace patch_package {

inline constexpr const char* kPackageName = "sFxv.Patch.zip";
inline constexpr const char* kFolderName = "iPadpatch";
inline constexpr size_t kRecordSize = 20;  // announced size (u32) and MD5 digest (16 bytes)

// "<broker>/T0002/sFxv.Patch.zip" and "<broker>/T0002/iPadpatch"; "" without a broker folder.
std::string packagePath(const std::string& brokerFolder);
std::string patchFolder(const std::string& brokerFolder);

// True when the package must be fetched again: it is missing, cannot be read whole, or its MD5
// differs from bytes 4-19 of `record` (the announced size and digest).
bool isNeedUpdate(const std::string& package, std::span<const uint8_t, kRecordSize> record);

// Writes one piece: mode "wb" replaces the file (first piece), "ab" appends. False when the file
// cannot be opened, the mode is neither, or the write fails. Never writes through a symbolic link.
bool writePiece(const std::string& package, std::span<const uint8_t> bytes, const char* mode);

// Removes a package that failed its digest, so a short or damaged file is never unpacked later.
void discard(const std::string& package);

// Which known configuration files the last unpack contained.
struct UnpackFlags {
    bool trade = false;    // "rIvodu.xml"
    bool scinfo = false;   // "scinfo2.ini"
    bool timecfg = false;  // "timecfg.ini"
    bool ah = false;       // "hkzsandah.xml"
};

// The entry names a package may write into the patch folder.
bool isPatchableName(const std::string& name);

// Unpacks the package into the folder (created with its parents when missing). Flags that the
// package names are set, others are left as they were. Entries with names outside the patchable
// set are skipped (logged); an unsafe name, an unreadable entry or a failed write makes the result
// false while the other entries are still written. A package that does not open or holds no entry
// writes nothing and answers false.
bool unpack(const std::string& package, const std::string& folder, UnpackFlags& flags);

// Makes sure the folder holds "<name>.<type>": when missing, copies the shipped resource of that
// name and type. A file already there (shipped or patched) is never replaced. Always true, also
// when the shipped resource is missing.
bool seedResource(const std::string& folder, const std::string& name, const std::string& type);

// The MD5 routines the hub and the trade web view share (RFC 1321 results, over the crypto
// layer's MD5). The context may be updated any number of times between Md5Init and Md5Final.
struct Md5Context {
    std::optional<ns::MD5> md5;
};
void Md5Init(Md5Context& context);
void Md5Update(Md5Context& context, const void* bytes, uint32_t length);
// Writes the 16 digest bytes; the context must be initialised again before further use.
void Md5Final(uint8_t digest[16], Md5Context& context);

}  // namespace patch_package
