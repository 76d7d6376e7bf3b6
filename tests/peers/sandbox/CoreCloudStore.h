#pragma once
// The sandbox's watch-list and cloud store behind the core servers' named calls: the watch-list
// functions ("VAD:QueryVer", "VAD:QueryPersonalizedVer", "VAD:Down*", "VAD:Up*") and the cloud
// functions ("SHARE:clouddata", "PData.SynchCloud", "SHARE:queryclouddetail",
// "SHARE:deleteclouddata"). Each account ("QORID") has its own copy, kept in memory and written to
// a file of its own in the store's folder after every change, so a second client home of the same
// account sees what the first uploaded. Every upload raises the item's version by one.

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace qor::peers {

class CoreCloudStore {
public:
    // folder: where the accounts' files go (read back at construction); empty keeps the copies in
    // memory only.
    explicit CoreCloudStore(std::string folder = {});

    // The answer of a named call this store serves; nothing for any other name. Any thread.
    std::optional<std::string> Answer(const std::string& name, const std::string& body);

    // The stored text of an account's watch-list item ("vad", "blocknew.cfg", ...), as uploaded.
    std::string WatchListData(const std::string& account, const std::string& group) const;
    // Number of cloud items of an account.
    size_t CloudItems(const std::string& account) const;
    // The stored "Content" of an account's cloud item of that title, as uploaded; empty when none.
    std::string CloudItemContent(const std::string& account, const std::string& title) const;

private:
    using Item = std::map<std::string, std::string>;
    struct Account {
        std::map<std::string, Item> watchList;  // by group name
        std::map<std::string, Item> cloud;      // by DataID
    };
    std::string QueryVersions(Account& account, bool personalized, const std::string& function);
    std::string Down(Account& account, const std::string& function, const std::string& group);
    std::string Up(Account& account, const std::string& function, std::map<std::string, std::string> fields);
    std::string CloudData(Account& account, std::map<std::string, std::string> fields);
    std::string SynchCloud(Account& account, const std::string& body);
    std::string Query(Account& account, const std::map<std::string, std::string>& fields);
    void Save(const std::string& id, const Account& account) const;
    void Load();

    std::string folder_;
    mutable std::mutex mutex_;
    std::map<std::string, Account> accounts_;
    int nextDataId_ = 1000;
};

}  // namespace qor::peers
