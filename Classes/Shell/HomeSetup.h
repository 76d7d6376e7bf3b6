// The launch's repairs of the home: what a kill, a full disk or a hand in the folders leaves
// behind is mended before anything reads it, so one damaged file never stops every later launch.
//
// - Atomic writes killed before their rename leave "<name>.tmp." plus six letters or digits; no
//   later write reuses such a name, so they are removed at start.
// - Something other than a file standing where a packaged file belongs (a folder in place of an
//   image) is removed before the package is unpacked over it.
// - The core's shipped files (its configuration and certificates, never edited by the user) are
//   unpacked again from the home package when they do not load, and the certificates also when
//   they differ from the package's copy; the user's own files are left.
// - Personal files that an older version left readable by others are narrowed to their owner.
#pragma once

#include <string>
#include <vector>

namespace ns {
class ZipArchive;
}

class HomeSetup {
public:
    // How a shipped file of the core is checked before the core reads it.
    enum class Check { Json, EngineXml, KeyFile };
    struct ShippedFile {
        const char* entry;  // its name in the home package, beneath the caches folder
        Check check;
    };

    // Removes every stale temporary under the folder (its subfolders too); the count removed.
    static int removeStaleTemporaries(const std::string& folder);
    // Whether the name is one an atomic write gives its temporary.
    static bool isTemporaryName(const std::string& name);
    // True for a folder that is missing or holds nothing.
    static bool isEmptyFolder(const std::string& folder);

    // Removes what stands, not as a file, where one of the package's files belongs beneath the
    // folder; the count removed.
    static int clearBlockedEntries(ns::ZipArchive& zip, const std::string& folder);

    // The shipped files of the core, checked in this order.
    static const std::vector<ShippedFile>& shippedFiles();
    // Whether the file at the path loads as its check asks.
    static bool loads(const std::string& path, Check check);
    // Unpacks again, from the package, every shipped file beneath the caches folder that does not
    // load (a key file also when its bytes differ from the package's), and says so on stderr; the
    // entries restored. A package that cannot be read restores nothing (also said).
    static std::vector<std::string> restoreShippedFiles(const std::string& caches, const std::string& package);

    // Takes the group's and others' rights from each regular file or folder named (a link is not
    // followed, a missing one is skipped), and says on stderr how many; the count narrowed.
    static int keepToOwner(const std::vector<std::string>& paths);

private:
    // Whether the package holds the entry, readable, and the file's bytes are not its bytes.
    static bool differsFromPackage(ns::ZipArchive& zip, const std::string& entry, const std::string& path);
};
