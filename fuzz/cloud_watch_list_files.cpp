// Watch-list files and server answers from untrusted bytes: a "blocknew.cfg" image, line files,
// the line merges, pinyin initials of names, the answer reader of the sync run and the packed data
// of a download, the records of a merge or an upload in progress that a kill may leave, the records
// of the lines a removal joined into a base, of those an addition took out of it and of those a
// watch-list copy removed, the mark of a deleted group's base, a cloud merge over those, the
// groups a deletion joined into the group list's watch-list base, and this home's own lists and
// bases as a reader tells whether they can be read whole, and the notes of the cloud copies a
// superseded watch-list copy of the group list is read against.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "SessionManager/Cloud/CSelfStockDS.h"
#include "SessionManager/Cloud/CZXGSyncTask.h"
#include "SessionManager/Cloud/CloudIx.h"
#include "SessionManager/Cloud/GroupFiles.h"
#include "SessionManager/Cloud/GroupReconciler.h"
#include "platform/sys/TempFile.h"
#include "SessionManager/Cloud/PinyinInitials.h"
#include "fuzz/FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace qm = qor::mobile;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    std::string image = bytes;
    qm::DedupGroupRecords(image);
    for (size_t i = 0; i < qm::GroupRecordCount(image); ++i) {
        const std::string name = qm::GroupRecordName(image, i);
        char out[128];
        qm::PinyinInitials(name.c_str(), out, sizeof out, false);
        qm::PinyinInitials(name.c_str(), out, sizeof out, true);
        qm::SafeFolderFile("/tmp/qor-fuzz/", qm::GroupRecordCode(image, i) + ".blk");
    }
    for (const std::string& line : qm::CompleteLines(bytes)) {
        std::string market, code;
        qm::ParseVadLine(line, market, code);
        qm::ContainsLine(bytes, line + "\r\n");
    }
    const size_t half = size / 2;
    std::string target = bytes.substr(0, half);
    qm::MergeLines(bytes.substr(half), target, true);
    // The sync's merge against the list as this home last synced it: base, local and cloud copies.
    const size_t third = size / 3;
    qm::MergeLinesThreeWay(bytes.substr(0, third), bytes.substr(third, third), bytes.substr(2 * third));

    qm::IxAnswer answer;
    if (answer.Load("VAD:DownSelfStock", data, size))
        for (int row = 1; row <= answer.Rows() && row <= 8; ++row) {
            answer.Field(row, "SelfStock", 65535);
            answer.Field(row, "Remark", 256);
        }
    std::string packed, plain;
    if (qm::Base64Decode(bytes, 65535, packed)) qm::ZlibUncompress(packed, 65536, plain);

    // The input as a record left beside a line file and beside the group list: the next reader
    // completes or drops it, and a merge reads an upload in doubt through it. Each of these writes
    // syncs the file and its folder, so they go to a folder in memory.
    static std::string folderName = (fuzz_inputs::MemoryBackedFolder() / "qor-fuzz-records-XXXXXX").string();
    static const std::string folder = [] {
        if (!::mkdtemp(folderName.data())) std::abort();
        std::atexit([] { ::rmdir(folderName.c_str()); });
        return folderName + "/";
    }();
    for (const char* file : {"G1.blk", "blocknew.cfg"}) {
        const std::string path = folder + file;
        qm::GroupReconciler rule(qm::SyncStore::kCloud, nullptr);
        sys::replaceFile(rule.BasePath(path) + ".journal", bytes, 0600);
        qm::GroupReconciler::Settle(path);
        sys::replaceFile(rule.BasePath(path) + ".journal", bytes, 0600);
        if (file[0] == 'G') rule.Lines(path, bytes.substr(half));
        else rule.Groups(path, image);
        qm::GroupReconciler::RemoveBases(path);
        ::unlink(path.c_str());
    }
    // The input as the records beside a base of the lines a removal joined into it, of those an
    // addition took out of it and of those a watch-list copy removed, and as the mark of a deleted
    // group's base, which the next removal and addition read.
    const std::string line = folder + "G2.blk";
    for (qm::SyncStore store : {qm::SyncStore::kWatchList, qm::SyncStore::kCloud}) {
        const std::string base = qm::GroupReconciler(store, nullptr).BasePath(line);
        // Bases that differ, so that a removal joins what one store's copy held into the other's.
        sys::replaceFile(base, bytes.substr(0, store == qm::SyncStore::kWatchList ? half : third), 0600);
        sys::replaceFile(base + ".joined", bytes, 0600);
        sys::replaceFile(base + ".added", bytes, 0600);
        sys::replaceFile(base + ".left", bytes, 0600);
        sys::replaceFile(base + ".met", bytes, 0600);
    }
    qm::GroupReconciler::Removed(line, bytes.substr(half), "");
    // A cloud merge over what the removal left, in a home that syncs privately: the base it writes
    // keeps the lines the removal joined that the watch-list base still holds.
    static qm::CSelfStockDS files(nullptr, nullptr);
    files.SetValue("IfSyncPri", 1);
    qm::GroupReconciler cloud(qm::SyncStore::kCloud, &files);
    cloud.Take(cloud.Lines(line, bytes.substr(2 * third)));
    qm::CSelfStockDS::InvalidateCache();
    qm::GroupReconciler::Added(line, "", bytes.substr(half));
    ::unlink(line.c_str());
    qm::GroupReconciler::RemoveBases(line);
    // The input as the cloud's base of the group list: deleting its groups here joins them to the
    // watch-list base with their note, which a sync with that store keeps while the cloud's base
    // names them and a group made again here takes back out.
    const std::string list = folder + "blocknew.cfg";
    const std::string records = image.substr(0, qm::GroupRecordCount(image) * qm::kGroupRecordSize);
    qm::GroupReconciler watchList(qm::SyncStore::kWatchList, nullptr);
    sys::replaceFile(qm::GroupReconciler(qm::SyncStore::kCloud, nullptr).BasePath(list), records, 0600);
    for (size_t i = 0; i < qm::GroupRecordCount(records) && i < 4; ++i)
        qm::GroupReconciler::GroupDeleted(list, qm::GroupRecordCode(records, i));
    watchList.Sent(list, bytes.substr(half));
    if (!records.empty()) qm::GroupReconciler::GroupMade(list, qm::GroupRecordCode(records, 0));
    watchList.Sent(list, "");
    qm::GroupReconciler::RemoveBases(list);

    // The input as this home's own line file and group list beside a whole base, as the first
    // reader finds them: one that cannot be read whole is set aside and the base put back. Then as
    // a base itself, which a merge sets aside and reads as the file or as none.
    for (const char* file : {"G3.blk", "blocknew.cfg"}) {
        const std::string path = folder + file;
        const bool groups = file[0] == 'b';
        const std::string whole = groups ? qm::MakeGroupRecord("g", "G3") : "1600000\r\n0000001\r\n";
        qm::GroupReconciler rule(qm::SyncStore::kCloud, nullptr);
        sys::replaceFile(rule.BasePath(path), whole, 0600);
        sys::replaceFile(path, bytes, 0600);
        qm::GroupReconciler::Settle(path);
        sys::replaceFile(rule.BasePath(path), bytes, 0600);
        rule.NothingChangedHere(size % 2 == 0);
        if (groups) rule.Groups(path, whole);
        else rule.Lines(path, whole);
        for (const std::string& aside : {path, rule.BasePath(path)}) ::unlink((aside + ".damaged").c_str());
        qm::GroupReconciler::RemoveBases(path);
        ::unlink(path.c_str());
    }

    // The input's halves as the notes of cloud copies the sync state keeps (the cloud copy merged
    // last, and the one noted with this store's base of the group list), read as a superseded
    // watch-list copy of the list is merged.
    const std::string atBase = bytes.substr(0, half), mergedNote = bytes.substr(half);
    const size_t dated = mergedNote.find('/', mergedNote.find('/') + 1);
    const std::string mergedWritten = dated == std::string::npos ? "" : mergedNote.substr(dated + 1, 19);
    qm::GroupReconciler::WatchListBaseNote(mergedWritten, atBase);
    qm::GroupReconciler superseded(qm::SyncStore::kWatchList, nullptr);
    superseded.SupersededByTheOtherStore(true);
    superseded.CloudVersionsSinceTheBase(atBase, mergedNote, mergedWritten);
    const std::string both = qm::MakeGroupRecord("b", "BANK") + qm::MakeGroupRecord("t", "TECH");
    sys::replaceFile(list, both, 0600);
    sys::replaceFile(superseded.BasePath(list), both, 0600);
    superseded.Groups(list, qm::MakeGroupRecord("b", "BANK"));
    qm::GroupReconciler::RemoveBases(list);
    ::unlink(list.c_str());
    return 0;
}
