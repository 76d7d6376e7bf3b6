/*
 * Gives a view of the hub's trade login and passes its changes on through the default notification
 * center. The reads take their values from the hub at each call, and this code keeps no state of
 * its own. The two post sides and the two observe sides meet on the notification names, with the
 * hub as the object.
 */
#include "Classes/Trade/Login/TradeLoginState.h"

#include "Classes/Net/Hub/EGetData.h"
#include "platform/foundation/Dictionary.h"

namespace trade {

bool TradeLoginState::isLoggedIn(const EGetData& hub) { return hub.tradeLoginFlag && hub.clientinfos != nullptr; }

// Unset texts become empty strings. The result is a snapshot, so a caller that keeps it does not
// see a later logout.
std::optional<LoggedInAccount> TradeLoginState::account(const EGetData& hub) {
    if (!isLoggedIn(hub)) return std::nullopt;
    const ClientInfo& client = *hub.clientinfos;
    const InputSave& input = *hub.inputSave;
    LoggedInAccount a;
    a.account = input.accout.value_or("");
    a.accountType = input.accoutType;
    a.branchId = input.branchId.value_or("");
    a.fundAccount = client.m_zjzh.value_or("");
    a.name = client.m_username.value_or("");
    a.session = input.sessionID;
    a.stock = client.m_bgpflag;
    a.hongKong = client.m_bggflag;
    a.futures = client.m_bqhflag;
    a.margin = client.m_bxyjyflag;
    return a;
}

uint64_t TradeLoginState::session(const EGetData& hub) { return hub.inputSave ? hub.inputSave->sessionID : 0; }

TradeSenders& TradeLoginState::senders(EGetData& hub) { return hub.tradeSenders(); }

void TradeLoginState::observeLoginFinished(std::weak_ptr<ns::Object> observer, const EGetData& hub,
                                           std::function<void(bool)> fn) {
    // Passing the hub as the object limits the observer to notifications posted for this hub.
    ns::NotificationCenter::defaultCenter().addObserver(
        std::move(observer), kLoginFinished, &hub, [fn = std::move(fn)](const ns::Notification& n) {
            const auto info = n.userInfo.dictionary();
            // A notification without a dictionary counts as a failed login.
            fn(info && info->objectForKey("success").boolValue());
        });
}

void TradeLoginState::observeLoggedOut(std::weak_ptr<ns::Object> observer, const EGetData& hub,
                                       std::function<void()> fn) {
    ns::NotificationCenter::defaultCenter().addObserver(std::move(observer), kLoggedOut, &hub,
                                                        [fn = std::move(fn)](const ns::Notification&) { fn(); });
}

void TradeLoginState::postLoginFinished(EGetData& hub, bool success) {
    // shared_from_this needs a hub that is already owned by a shared_ptr.
    ns::NotificationCenter::defaultCenter().post(kLoginFinished, hub.shared_from_this(),
                                                 ns::Dictionary::make({{"success", success ? 1 : 0}}));
}

void TradeLoginState::logout(EGetData& hub) {
    // The logout comes before the notification, so observers that read the state find it already
    // changed.
    hub.logoutTrade();
    ns::NotificationCenter::defaultCenter().post(kLoggedOut, hub.shared_from_this());
}

}  // namespace trade
