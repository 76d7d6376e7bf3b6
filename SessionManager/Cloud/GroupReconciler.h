// GroupReconciler: the one rule by which this home's watch-list files meet a store's copy of them.
//
// Two stores keep copies of a person's lists: the watch-list store (the "VAD:" functions, driven by
// the watch-list run of CSelfStockDS) and the cloud store (the "SHARE:" functions, driven by the
// tasks of CCloudSvc). For every file it syncs with a store this home keeps that store's base: the
// file as it stood after this home's last successful sync with that store (the store's copy as
// downloaded, or what went up once the store took it). The two stores never share a base, so one
// store's older copy is never read against the other's.
//
// The rule, for a line file ("vad.blk", "<code>.blk"; its items are its lines) and for the group
// list ("blocknew.cfg"; its items are the groups, known by their codes):
// - an item removed on either side since the base stays removed, one added on either side stays,
//   and what the other homes changed joins; a side unchanged since the base takes the other's list
//   as it is (order too); a group both kept takes the other side's record when this home left it
//   as it was;
// - with no base yet (never synced with that store) nothing is removed but what this home removed
//   since its last sync with the cloud store (that base holds it) and the groups it deleted after
//   syncing their lines with that store (it keeps their line files' bases): the lists join;
// - a watch-list copy of a group or the group list older than the cloud copy this home merged
//   last is its own base (SupersededByTheOtherStore): it went stale while homes edited through
//   the cloud alone, and what it holds reached the cloud too; the other way round, the lines a
//   watch-list copy brought into a group count as in the cloud base when a cloud copy written
//   after it is merged (MetByThisStoresCopy): it met them, so lacking one holds its removal;
//   but a group that this store's base of the group list holds and both that copy and the cloud
//   copy merged last lack is removed, when the cloud copy merged last is at most one version past
//   the one noted with that base (AtMostOneCloudUploadSince): no stale reading can have written
//   the copy over since, so it lost the group by a deletion;
// - a group the cloud's list brings that this home deleted after sending it to the watch-list
//   store alone, no sync since, stays deleted when the cloud's item holds nothing but lines that
//   store's copy held (CloudGroupItems): another home took it from there before the deletion went
//   anywhere and carried it up; an empty item cannot be told from a group made again empty;
// - a road that sends a list up over a store copy newer than its base takes that copy through
//   Take first and sends the result;
// - Take writes this home's file first and the base after it, each whole; a road stores the
//   store's version only after Take (or Sent) answered true, so a kill or a failed write leaves
//   an old version that makes the next sync merge again, never a new version beside an old list;
// - no order of two whole-file writes is safe alone (the list before its base makes the store's
//   lines look like this home's additions, the base first makes this home's additions look like
//   removals), so a record of the merge ("<base>.journal", owner-only) is written whole before
//   them and removed after: Settle, which every reader of a list calls first, completes a merge a
//   kill left half done;
// - an upload is recorded before its request goes (Sending), with the store's version it goes
//   over; the record goes with its base (Sent), or at once when the request failed in any way
//   (Failed), so one still there means the request went and nothing came back: a kill. The next
//   merge with that store reads it by the store's version: two uploads or more since mean this
//   home's was taken and the homes that uploaded after it had merged it, so what went up is the
//   base; fewer, item by item: where the store's copy holds what went up it was taken, elsewhere
//   it was not. A later answer that shows it never landed (NeverLanded) ends the doubt first: the
//   record goes and the upload counts as not taken;
// - a store copy that cannot be read whole (packing, Base64, whole 120-byte records) is refused
//   before anything is written: the road logs it and changes nothing;
// - this home's own file, or a base of it, that cannot be read whole (a group list that is not
//   whole records, a folder or damaged bytes in place of a line file or a base) is damage, not a
//   person's edit: Settle sets such a list aside and puts back the list as this home last synced
//   it; a merge sets such a base aside and reads the file as it stands in its place when nothing
//   was changed here since, or else as no base. Nothing of it goes to a store, and no line or
//   group it lacks is merged as a removal;
// - a group's item writes only its own group's line file (GroupLineFile).
//
// Every file goes through the atomic write of platform/sys/TempFile.h (whose test gate can stop
// any write, as a kill would).
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor::mobile {

class CSelfStockDS;

enum class SyncStore { kWatchList, kCloud };

class GroupReconciler {
public:
    // files: the watch-list service whose cache reads and writes the lists (nullptr: the disk).
    GroupReconciler(SyncStore store, CSelfStockDS* files);

    // What a store's copy does to this home's file.
    struct Plan {
        std::string path;
        std::string store;    // the store's copy, as the base keeps it
        std::string result;   // what this home's file becomes
        bool writesFile = false;  // the result differs from the file
        bool uploads = false;     // the result differs from the store's copy: it goes up
        std::vector<std::string> droppedGroups;  // the group list: codes this home no longer has
        std::string brought;  // a line file: the lines the store's copy adds to this home's file
        std::string removed;  // a line file: the lines the store's copy takes out of this home's file
        std::vector<std::string> madeElsewhere;  // the group list: codes the store brings that this home's base lacks
        // The cloud's group list: codes it brings to this home's list that the answer carries no
        // item of (see Take).
        std::vector<std::string> broughtWithoutItem;
        // The cloud's group list: the records of groups this home deleted that the base this merge
        // reads names and the base it keeps did not (an upload in doubt read as taken, a first
        // sync): GroupDeleted found no cloud list naming them then (see Take).
        std::vector<std::string> deletionsMetFirstHere;
    };
    Plan Lines(const std::string& path, const std::string& storeCopy);
    Plan Groups(const std::string& path, const std::string& storeRecords);
    // The store's copy about to be planned is older than the other store's copy that this home
    // merged last: it brings nothing, and this home's file goes up over it as it stands.
    void SupersededByTheOtherStore(bool superseded) { m_superseded = superseded; }
    // The store's version of the copy about to be planned, as its answer gives it: it tells how
    // many uploads came since an upload in doubt.
    void StoreVersion(const std::string& version) { m_storeVersion = version; }
    // Lines that the other store's copy brought into this home's file since this store's base
    // (the road keeps them in the file's sync state under kWatchListLines), where this store's copy
    // was written after that copy: it met them, and lacking one holds its removal, not a line this
    // home added. They count as in the base.
    void MetByThisStoresCopy(const std::string& lines) { m_met = lines; }
    // Nothing was changed here since this home's last sync of the file (its sync state marks no
    // change): the file stands as that sync left it, so a base of this store found damaged is the
    // file itself. Without it such a base is read as none: the lists join (a removal elsewhere
    // may come back, and nothing of this home's is lost).
    void NothingChangedHere(bool unchanged) { m_unchanged = unchanged; }
    // The lines of the cloud's items of a group, as the answer that carries the cloud's group list
    // holds them (every item of that title); nothing when it holds none or one that cannot be read
    // whole. Groups asks only about a group that the cloud's list brings and this home deleted
    // after sending it to the watch-list store, with no sync since (CarriedBack).
    using GroupItems = std::function<std::optional<std::string>(const std::string& code)>;
    void CloudGroupItems(GroupItems items) { m_items = std::move(items); }
    static constexpr const char* kWatchListLines = "WatchListLines";
    static constexpr size_t kWatchListLinesRoom = size_t(1) << 16;
    // Whether the watch-list store's copy of a file, written at `copyWritten`, is older than the
    // cloud copy of it that this home merged last, written at `cloudWritten` (both by the stores'
    // clocks, as their answers date them); false when either is unknown. Groups travel through the
    // watch-list store only while some home syncs privately, through the cloud store always: a
    // change to such a copy reached the cloud store too, by the home that made it, and was merged
    // here with that copy or undone there since.
    static bool OlderThanTheCloudsCopy(const std::string& copyWritten, const std::string& cloudWritten);
    // Where the roads keep, beside a file's sync state, when each store's copy was written: the
    // watch-list store's as its version query dates it, the cloud's that this home merged last.
    static constexpr const char* kWatchListCopyTime = "WatchListCopyTime";
    static constexpr const char* kCloudCopyTime = "CloudCopyTime";
    // The cloud's version of this home's last answered upload of the file: "serverver" is the
    // watch-list store's version too, in the same sync state.
    static constexpr const char* kCloudSentVersion = "CloudSentVersion";
    // Which cloud copy kCloudCopyTime dates: its item, version and date, and for the group list the
    // codes it held (CloudVersionNote).
    static constexpr const char* kCloudCopyVersion = "CloudCopyVersion";
    // Beside the watch-list store's base of the group list: kCloudCopyVersion as it stood when
    // that base was written, where the cloud copy it names is dated no later than the copy the
    // base holds (WatchListBaseNote); empty where that is not known.
    static constexpr const char* kWatchListBaseCloudVersion = "WatchListBaseCloudVersion";
    // "<DataID>/<version>/<date>", and "/<code>,<code>..." after it for a group list's records; or
    // nothing when one is unknown or a code holds "/" or ",". One key, so that a kill or another
    // thread's flush never leaves one copy's version beside another's date or groups.
    static std::string CloudVersionNote(const std::string& dataId, const std::string& version, const std::string& written,
                                        const std::optional<std::string>& groupRecords = std::nullopt);
    // What kWatchListBaseCloudVersion becomes as a watch-list copy written at `copyWritten` is
    // taken as this store's base (merged, not superseded): the note of the cloud copy merged last
    // when that copy is dated no later, else nothing.
    static std::string WatchListBaseNote(const std::string& copyWritten, const std::string& cloudNote);
    // Whether the cloud copy merged last (`merged`, dated `mergedWritten` in kCloudCopyTime) is the
    // one noted at this store's base of the group list (`atBase`) or the next version of the same
    // item. A home writes a watch-list copy over from a superseded reading only after merging a
    // cloud copy dated later than the copy it writes over, which is no older than this home's
    // base, itself dated no earlier than the noted cloud copy: so that home's cloud copy is a later
    // version than the noted one, and a cloud copy dated after its write later still. A superseded
    // copy of this store that lacks a group this home's base holds then lost it by a deletion
    // (Groups). A new item, a note missing (a home that kept none) or unreadable: false, and the
    // copy is read as before.
    static bool AtMostOneCloudUploadSince(const std::string& atBase, const std::string& merged,
                                          const std::string& mergedWritten);
    // The road's notes for the group list's superseded watch-list copy (see
    // AtMostOneCloudUploadSince): with at most one cloud upload since this store's base, a group
    // that base holds and both the copy and the cloud copy merged last lack counts as removed.
    // Where that cloud copy holds it, it stays: another home may have made it again, or carried it
    // up from this store before the deletion, and the rule brings back rather than lose.
    void CloudVersionsSinceTheBase(const std::string& atBase, const std::string& merged, const std::string& mergedWritten);

    // Carries a plan out: the file (when it changes; a dropped group's line file and bases go with
    // it), then the base. A deletion here that the cloud's list meets for the first time joins the
    // watch-list store's base of the list first, as GroupDeleted joins one the cloud's base named.
    // A group made elsewhere loses what this home kept of an earlier group of its code first.
    // False when a write failed: the caller stores no version. A group the cloud's list brings
    // without an item is empty there, and this home, which had no cloud base of its line file,
    // takes that empty copy as the base, as it would an empty item: its own empty file is then no
    // emptying since the base and sends nothing. Sent, an empty item dated now would
    // claim what this home never saw: a copy of the group that its maker sent to the watch-list
    // store alone, before its own cloud send, would look older than it, so stale, to a home that
    // merges both, which would write its own file over that copy and so remove the maker's lines
    // there. The maker, whose list brought the group, still sends its empty item (EmptiedSinceBase).
    // With a watch-list service, its lists stay held (CSelfStockDS::HoldFiles) from the plan's read
    // until Take returns.
    bool Take(const Plan& plan);
    // The request sending `sent` as path's copy over the store's version `overVersion` is about to
    // go: records the upload as in doubt until Sent. False when the record could not be written:
    // send nothing then.
    bool Sending(const std::string& path, const std::string& sent, const std::string& overVersion);
    // The request Sending recorded failed: it could not be handed to the link, the link failed it,
    // or the store refused it or answered what cannot be read. The record goes, and the upload
    // counts as not taken: this home's edits in it stay its own. Only for a refusal is that
    // certain; for the rest it is the reading that loses nothing this person did.
    void Failed(const std::string& path);
    // What a store's answer shows of path's upload still in doubt (a kill came before its answer):
    // the version of the store's item, or nothing when the store holds none. An upload that made
    // the item where the store holds none, or one that went over the version the item still has,
    // never landed: its record goes, as with Failed, and this home's edits in it stay its own.
    // Kept, the record would be read as taken once two uploads of other homes came (MergeBase),
    // and what went up would be the base: a group or a stock added here and never sent would look
    // removed elsewhere. True when so: the road marks the file for upload again.
    bool NeverLanded(const std::string& path, const std::optional<std::string>& storeVersion);
    // The store took an upload of path: what went up becomes the base. Store the version after.
    // Holds this home's lists while it writes (never call it under the cloud service's lock).
    bool Sent(const std::string& path, const std::string& sent);
    // Whether the store's copy of path at `version` is this home's own upload still in doubt (its
    // answer never noted): the record's request went over the version just before it, and the copy
    // is what went up. The answer's version is one above the one the upload went over, so a copy
    // one version up that holds exactly what went up is that upload, as MergeBase reads it too.
    bool OwnUploadInDoubt(const std::string& path, const std::string& storeCopy, const std::string& version) const;
    // Completes a merge of path (with either store) that a kill or a failed write left half done;
    // every reader of a list calls it before reading. True when it wrote anything. A damaged
    // record is logged and dropped. A merge still running in this process (between its record and
    // its end, on any thread) is left to finish on its own. Then a line file or group list that
    // cannot be read whole is set aside and the newest whole base of it (but what a removal here
    // joined into that base) takes its place; with no such base the file is left absent.
    static bool Settle(const std::string& path);

    // A group this home brings to the store's list (plan.result holds it, plan.store does not) of
    // which the store still keeps a line file: what a group deleted elsewhere left behind. Its
    // lines join the base of this home's line file of the group (or become it), so they count as
    // removed here and do not join the group made again; what others add since joins as ever.
    // They become the other store's base of the file too when this home keeps none: that store may
    // keep the deleted group as well. False when a base could not be written.
    bool TakeLeftover(const Plan& groupList, const std::string& code, const std::string& storeLines);
    // Whether the group list's plan brings the group `code` to the store's list (the result holds
    // it, the store's copy does not). Where the store keeps an item of it all the same, that item is
    // a deleted group's leftover, and this home's own item of the group must follow the list up at
    // once: until it replaces the leftover, every home that took the leftover as its base reads the
    // leftover's lines as its own removals, and another home that adds one of them back meets an
    // unchanged copy and sends nothing.
    static bool Brings(const Plan& groupList, const std::string& code);

    // Where this store keeps the base of a file.
    std::string BasePath(const std::string& path) const;
    // Whether this home keeps this store's base of a file: it has synced the file with the store.
    bool KeepsBase(const std::string& path) const;
    // Whether that base is only what a group deleted here left behind (its mark names it as it
    // stands): the group made again has not synced with the store since.
    bool KeepsOnlyALeftover(const std::string& path) const;
    // Whether an empty file goes up all the same: this store's base still holds items, so the
    // person removed the last of them since the last sync. Without such a base (a home that never
    // synced the file) an empty file sends nothing and never empties a copy that others filled.
    // A group's line file that this home never synced with the cloud goes up empty too, while
    // this home's list names the group (one taken from the cloud's list without an item was met
    // there as empty: Take keeps that base): the upload merges the cloud's item first, so it goes only
    // where the cloud keeps none (it empties nothing another home filled), and there this empty
    // item, dated now, is what shows the group empty. Without it an older copy of a deleted group
    // of that code, left in the cloud unlisted or in the watch-list store, would pass for this
    // group's lines once a list names it, whether the list went up before the group or after. A
    // deleted group's leftover (KeepsOnlyALeftover) is no sync of the group made again: it counts
    // as no base.
    bool EmptiedSinceBase(const std::string& path) const;
    // Whether a cloud item of the group `code`, which the cloud's group list does not name, is known
    // to be what a deleted group left behind, for a forced download-all to delete: the cloud's
    // base of this home's list (listPath) names the group, so the cloud listed it and a home
    // deleted it since. Any other such item may be a group's sent ahead of its list (a home's
    // timer sends a changed group before the list that brings it, and another home's list without
    // it may go up meanwhile), which no home but its maker can tell from a leftover: deleting it
    // would leave the group empty in the cloud once its maker's list names it, and the lines the
    // maker sent would meet that as removals. Kept, a leftover does no harm: no merge takes an
    // item whose group the cloud's list lacks, and a list bringing its group meets it through
    // TakeLeftover.
    static bool LeftBehind(const std::string& listPath, const std::string& code);
    // Forgets every store's base of a file and their records (a group the merged list drops).
    static void RemoveBases(const std::string& path);
    // The person removed lines of a line file (`before` became `after`, already on disk; a deleted
    // group's file became nothing). A removed line that one store's base holds and the other
    // store's base lacks joins the latter, made when there is none yet: this home took the line
    // through one store alone, and another home may carry it to the other store, where it must
    // meet this removal, not look like that home's addition. What else that store brings still
    // joins. A line counts as held by a base only when that store's copy held it: one an earlier
    // removal joined (kept in "<base>.joined" until a sync rewrites the base) was added again and
    // removed here without a sync, and joining it would take another home's later addition for
    // this removal. A line so joined to the watch-list base stays in it (noted as joined) across
    // this home's syncs with that store while the cloud's base still holds it and the file lacks
    // it: the removal may reach the watch-list store first, and until it reaches the cloud, a home
    // that takes the line from there may carry it to the watch-list store again. A kill before
    // these writes leaves the bases as they were: the line may come back.
    static void Removed(const std::string& path, const std::string& before, const std::string& after);
    // The person added lines to a line file (`before` became `after`, already on disk). An added
    // line that a removal here joined into a base leaves it: that store never brought it. One that
    // a store's base holds from the store leaves it only where the base is what a group deleted
    // here left behind (LinesLeftBehind; or a leftover TakeLeftover met): the store's copy may hold
    // it still from the group's earlier life, and read against a base that holds it the addition
    // to the group made anew is no change at all, so the copy's later loss of it (the group's
    // maker replacing that leftover) would remove it here. The cloud's base gives up too a line
    // that a watch-list copy took out of this home's file since (NoteRemovalsForTheCloudsBase): the
    // person saw that removal, and the cloud's copy lacking the line holds it or one that raced
    // this addition. Anywhere else (the watch list, a group
    // that lived on) the base is the store's copy as this home last met it, and a removal and an
    // adding back with no sync between is no change: another home's later removal wins. A line
    // taken out so and removed again before a sync goes back into the base (Removed), which the
    // store's copy may still hold it like, so that the copy does not bring it back.
    static void Added(const std::string& path, const std::string& before, const std::string& after);
    // The person deleted the group whose line file `path` is (or renamed it away): the bases this
    // home keeps of the file are the group's earlier life from now until a sync rewrites them.
    static void LinesLeftBehind(const std::string& path);

    // The person deleted a group (its record already gone from listPath). When the cloud's base
    // of the list holds it and the watch-list store's base lacks it, it joins the latter, made when
    // there is none yet: the deletion goes up to the cloud, that base forgets the group, and a
    // watch-list copy still holding it (another home had not seen the deletion) must meet this
    // removal at this home's first private sync, not look like a group made there. The other way
    // round it does not join: a group the cloud brings cannot be told from one made again there.
    // Where the cloud's base did not yet name it, as when the list's upload that brought it was
    // still in doubt, the cloud merge that first reads a base naming it joins it (Take).
    static void GroupDeleted(const std::string& listPath, const std::string& code);
    // The person made a group of `code` (created, or renamed onto it; its record already in
    // listPath). A deletion here that joined that code to the watch-list store's base, a record
    // that store's copy never held, no longer stands: left there, a watch-list copy without the
    // group (this home's own, sent before the cloud brought the group) would read as the new
    // group's deletion. Nor does a record of that code the store's copy held, the earlier group's:
    // the group made now is this home's addition against that store.
    static void GroupMade(const std::string& listPath, const std::string& code);

    // A group list as an item carries it (Base64 of whole 120-byte records, standard alphabet and
    // padding only); nothing, with the reason, when it cannot be read whole.
    static std::optional<std::string> GroupRecordsFromBase64(const std::string& text, const char*& why);
    // Whether an image is whole records (an empty list is).
    static bool WholeRecords(const std::string& records);
    // Whether a line file (or a base of one) can be read whole: its lines hold nothing but
    // printable ASCII without spaces (a line ends in LF or CR LF; empty lines pass), and a last
    // line without its end has a line's own shape (a market number, "#" above market 1, and a
    // code) and is no cut of a line of `known` (the lines this home's bases of the file hold).
    static bool WholeLines(const std::string& bytes, const std::vector<std::string>& known = {});
    // Sets a damaged file (or folder) aside beside its place ("<path>.damaged", owner-only), never
    // deleting it, and logs it (the core's log and stderr) with `why`. False when it could not be
    // moved.
    static bool SetAside(const std::string& path, const char* why);
    // The file a group's item may write: "<title>.blk" of the folder, when fileName names exactly
    // that (case aside); empty for any other name (another group's file, "vad.blk", the group
    // list), for the watch list's own title, and for names that would leave the folder.
    static std::string GroupLineFile(const std::string& folder, const std::string& title, const std::string& fileName);

private:
    std::string RecordPath(const std::string& path) const { return BasePath(path) + kRecord; }
    // A group's line file whose group this home's list names.
    static bool GroupListedHere(const std::string& path);
    // The base a merge reads: the stored one, or, after an upload in doubt, one item by item.
    std::string MergeBase(const std::string& path, const std::string& storeCopy, bool groupList);
    // A merge's base and this home's file, after completing a merge a kill left half done.
    std::pair<std::string, std::string> Sides(const std::string& path, const std::string& storeCopy, bool groupList);
    // A merge's writes after the list: the dropped groups' files, the base, then the record goes.
    bool FinishMerge(const std::string& path, const std::string& store, const std::vector<std::string>& dropped);
    // A group deleted here (`record`, as the cloud's list names it) joins the watch-list store's
    // base of the list, made when there is none yet, unless that base names it already. The codes
    // so joined are noted beside the base ("<base>.joined"), as a line file's removals note theirs.
    static void JoinDeletionToWatchListBase(const std::string& listPath, const std::string& record);
    // After a watch-list copy took lines out of this home's line file: those the cloud's base holds
    // as its copy held them are noted beside it, so that the person's adding one back is an
    // addition there (Added), not a line left as it was.
    static void NoteRemovalsForTheCloudsBase(const std::string& path, const std::string& removed);
    // After the list is taken: the empty cloud base of each group it brought without an item.
    void TakeEmptyCopies(const Plan& plan);
    // Writes the base a sync leaves (the store's copy a merge met, or what went up), with what this
    // home's removals still need of it; the records of the base it replaces go.
    bool WriteSyncedBase(const std::string& path, const std::string& base, bool merged);
    std::string ReadFile(const std::string& path);
    bool WriteFile(const std::string& path, const std::string& bytes);
    // Holds this home's lists (CSelfStockDS::HoldFiles) from a plan's read until Take has written:
    // a person's edit between the two would be lost under the merge's result.
    void HoldFiles();
    bool TakeHeld(const Plan& plan);

    static constexpr const char* kRecord = ".journal";

    SyncStore m_store;
    CSelfStockDS* m_files;
    bool m_superseded = false;
    bool m_oneCloudUploadSince = false;
    std::vector<std::string> m_cloudCopyGroups;  // upper case: the cloud copy merged last held them
    std::string m_storeVersion;
    std::string m_met;
    bool m_based = false;  // the last merge read a base this home kept (not a first sync's join)
    bool m_unchanged = false;
    GroupItems m_items;
    std::unique_lock<std::recursive_mutex> m_hold;
};

}  // namespace qor::mobile
