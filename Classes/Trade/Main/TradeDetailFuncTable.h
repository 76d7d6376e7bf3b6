#pragma once
// What each trade function number opens on the full-width trade screen: the owned view, its tag,
// the settings it gets before it shows, the appear call, the rectangle it takes, and for the lists
// the query group and kind or the cancel-list mode. The rows are data, transcribed once;
// RIvoduDetailView::dealTradeFuncID runs them after its gates (bank list, menu tab, fund and
// product lists, web pages 7201-7599). A number without a row opens nothing.

#include <cstdint>
#include <optional>
#include <span>

namespace detailfunc {

// The full-width screen's owned views.
enum class View : uint8_t {
    None, wtView, qhWtView, hkWtView, hkStockDzl, hkBankView, hkYzckView, hkXgmmView, dzjdView, bankView,
    userInfoView, wtCancelView, jjrgView, jjsgView, jjshView, jjzhView, jjdivView, jjfxcp, jjkhView, zndtView,
    dtlpView, lptbView, etfWTView, dzhzjzzView, dzhzjgjView, xydbpView, xytpView, rzrqWtView, passwordView,
    hkWtModify, hkIpoView, safariView,
};
const char* viewName(View v);

// How a row opens.
enum class Open : uint8_t {
    Form,        // show: dim, animation, settings, pre-fill, cleanscreen, add, appear, animate, frame
    FundForm,    // the fund sequence: out of its superview, dim, animation, settings, cleanscreen, add, appear, animate, frame
    Risk,        // the risk questionnaire: as FundForm without dimming
    List,        // List q/t: showUserInfo, setWTtag: q, setTag: t, onviewWillAppear:, onviewDidAppear:
    Cancel,      // the cancel list in mode w
    Bank,        // OnYzywClick: tag
    MultiBank,   // OnMultiYzywClick: tag
    HkMargin,    // 6414: margin account List 2/97, cash account alert
    HkPledge,    // 6415: margin account the pledge-ratio form, cash account alert
    Statement,   // 6427: showDzjd
};

// The rectangle a form takes.
enum class Rect : uint8_t {
    None,
    Form,      // 374 wide, centred in the content area
    Batch,     // plwtbuyrect (equal to Form)
    Content,   // the whole content area (web page, statement, questionnaire)
    Opening,   // account opening: 580 (portrait) or 750 wide
    Password,  // Hong Kong password change: 580 wide (615 before system 7)
};

// The appear call.
enum class Appear : uint8_t {
    Will,        // onviewWillAppear:aView: (NO, host) or onviewWillAppear: NO
    WillYes,     // onViewWillAppear: YES (ETF)
    WillDid,     // the token views' onViewWillAppear then onViewDidAppear
    WillThenDid, // onviewWillAppear:aView:, and onviewDidAppear:aView: after the frame (account opening)
};

enum Flag : uint16_t {
    kPrefill = 1 << 0,        // the query list's code (6 characters, not an index) into the code field, trimmed
    kPrefillRaw = 1 << 1,     // the same untrimmed (margin forms)
    kNoClean = 1 << 2,        // no cleanscreen (token views)
    kAppearLast = 1 << 3,     // the appear call comes after setFrame:
    kFrameFirst = 1 << 4,     // setFrame: before the form is added
    kFastSellOff = 1 << 5,    // setM_bfastsellflag: NO
    kAfterClean = 1 << 6,     // the settings come after cleanscreen (6416: setM_bselzzfx:)
    kShowFirst = 1 << 7,      // cancel list: showWtCancel before setWTtag:
    kMdLoad = 1 << 8,         // cancel list: getMDCJData instead of getCDCJData
    kBroker111 = 1 << 9,      // cancel list: broker 111 clears setM_bdrwtcx: again
};

constexpr int32_t kNoTag = -1;

// One setter the host sends before the show: `name` with `a`, or the two-argument
// ResetJjgs:withlcflag: with (a, b).
struct Setting {
    const char* name = nullptr;
    int8_t a = 0, b = -1;
};

struct Row {
    int32_t funcID;
    Open open;
    View view;
    int32_t tag;          // form tag; the list's kind t; the cancel list's mode w; the bank entry's index
    int32_t group;        // the list's query group q; kNoTag otherwise
    Rect rect;
    Appear appear;
    uint16_t flags;
    Setting settings[5];
    const char* title;    // sent to the title bar after the list's appear calls; nullptr for none
};

std::span<const Row> rows();
std::optional<Row> find(int32_t funcID);

// Function-number classifiers.
constexpr bool IsYhSafarifunc(int32_t n) { return n >= 7206 && n <= 7211; }
constexpr bool IsLcSafarifunc(int32_t n) { return n >= 7201 && n <= 7204; }
constexpr bool IsJjSafarifunc(int32_t n) { return n == 7301 || n == 7302 || n == 7309; }
constexpr bool IsttlFunc(int32_t n) { return (n >= 7285 && n <= 7287) || n == 7311; }
constexpr bool isWebPage(int32_t n) { return n >= 7201 && n <= 7599; }

// OnGpCxClick: index → the query list's kind (group 2); 2 is the cancel list (today's orders);
// nothing for an index outside 0-9.
std::optional<int32_t> gpCxKind(int32_t index);

}  // namespace detailfunc
