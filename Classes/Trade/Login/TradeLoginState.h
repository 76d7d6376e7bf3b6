#pragma once
// What the trade screens around the login need to know about it: whether a trade login holds, the
// account it holds for and that account's kinds, the session id and the senders that trade requests
// go out on, and one notification when a login attempt of the login form ends.
//
// Nothing is copied: every read goes to the hub's own session state (ClientInfo, InputSave and the
// login flag), so a logout that rebuilds the session state is seen at once. Main thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"

class EGetData;
class TradeSenders;

namespace trade {

// The account a trade login holds for.
struct LoggedInAccount {
    std::string account;       // the login account as typed (F120 of the requests)
    int16_t accountType = 0;   // 8 fund account, 9 customer number, ...
    std::string branchId;      // the branch id text of the requests ("0001", "2", ...)
    std::string fundAccount;   // the fund account of the login answer
    std::string name;          // the customer's name of the login answer
    uint64_t session = 0;      // the session id every request of the account carries
    bool stock = false;        // A-share account
    bool hongKong = false;     // Hong Kong account
    bool futures = false;      // futures account
    bool margin = false;       // margin account
};

class TradeLoginState {
public:
    // Posted on the default notification center when a login attempt of the login form ends; the
    // object is the hub, the user info a dictionary with "success" (a number 1 or 0).
    static constexpr const char* kLoginFinished = "TradeLoginFinished";
    // Posted when the trade side logs out (object: the hub).
    static constexpr const char* kLoggedOut = "TradeLoggedOut";

    // A login holds: the login answer was taken over and no logout followed.
    static bool isLoggedIn(const EGetData& hub);
    // The account of the login that holds, or nothing.
    static std::optional<LoggedInAccount> account(const EGetData& hub);
    // The session id the next request carries (0 before a login).
    static uint64_t session(const EGetData& hub);
    // The senders over the hub's trade link.
    static TradeSenders& senders(EGetData& hub);

    // Watches the end of login attempts of the hub; `fn` gets YES for a completed login. The
    // observer is held weakly and skipped once it has gone.
    static void observeLoginFinished(std::weak_ptr<ns::Object> observer, const EGetData& hub,
                                     std::function<void(bool success)> fn);
    static void observeLoggedOut(std::weak_ptr<ns::Object> observer, const EGetData& hub, std::function<void()> fn);

    // The login form tells how its attempt ended.
    static void postLoginFinished(EGetData& hub, bool success);
    // Logs the trade side out (the hub's full trade logout) and tells the observers.
    static void logout(EGetData& hub);
};

}  // namespace trade
