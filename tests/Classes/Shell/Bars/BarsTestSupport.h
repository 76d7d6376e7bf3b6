/*
 * Supplies both ends of a bar test: the configuration and answers that go in, and a host that
 * records what comes out. setGroups() chooses the index groups before a bar reads them, the answer
 * builders wrap rows, titles or text in a dictionary with RESULTSTAT 1, and RecordingHost notes
 * the calls the bars make in response.
 */
#pragma once
// What the bar tests share: the broker's index groups, a host that records what the bars ask, and
// the answers the quote decoder would hand the bars.

#include <string>
#include <vector>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Shell/Bars/BarDelegates.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"

namespace barstest {

inline void setGroups(ClientInfo& ci, int ab, int gg, int qh) {
    auto c = std::make_shared<JyConfig>();
    c->showAB = ab;
    c->showGG = gg;
    c->showQH = qh;
    // A new object replaces the old configuration, so a second call does not add to the first
    // one's groups.
    ci.qsconfigs = std::make_shared<QsConfig>();
    ci.qsconfigs->jyconfigs.push_back(c);
}

// One object plays all four delegates, so calls from different parts of a bar land in a single
// list in the order they happened.
class RecordingHost : public BarItemDelegate, public TradeLoginDelegate, public DataVADDelegate, public PaomaViewDelegate {
public:
    std::vector<std::string> calls;
    bool allowHide = true;
    std::vector<std::string> lastTitles;
    // Stays at -2 until clickPaoma runs, which keeps an index of 0 or -1 distinct from no call at
    // all.
    int32_t lastIndex = -2;

    void funcItemClick(int32_t index) override { calls.push_back("funcItemClick:" + std::to_string(index)); }
    int32_t screentype() override { return 2; }
    void loginBtnClick() override { calls.push_back("loginBtnClick"); }
    void showStockDetailWithKey(const std::string& code, int32_t setcode) override {
        calls.push_back("showStockDetailWithKey:" + code + ":" + std::to_string(setcode));
    }
    bool HidePaoma() override {
        calls.push_back("HidePaoma");
        return allowHide;
    }
    void clickPaoma(const std::vector<std::string>& titles, const std::vector<ns::Value>&, int32_t index) override {
        lastTitles = titles;
        lastIndex = index;
        calls.push_back("clickPaoma:" + std::to_string(index));
    }
};

// zad and zaf are stored as given, not worked out from now and close, so the caller must keep them
// consistent: 3060 against 3050 needs a zad of 10.
inline SinHqInfo quote(const std::string& code, float now, float close, float zad, float zaf = 0) {
    SinHqInfo q;
    q.gpcode = code;
    q.nowP = now;
    q.closeP = close;
    q.zad = zad;
    q.zaf = zaf;
    return q;
}

inline ns::Value quotesAnswer(std::vector<SinHqInfo> rows) {
    auto d = ns::Dictionary::make();
    d->setObject(std::string("1"), "RESULTSTAT");
    // Empty rows still give a successful answer with an empty list, which is a different case from
    // a failed request.
    d->setObject(boxedList(std::move(rows)), "VAD");
    return ns::Value(d);
}

inline MineInfo title(const std::string& text, int32_t day) {
    MineInfo m;
    m.theTitle = text;
    m.time_ymd = day;
    return m;
}

inline ns::Value titlesAnswer(std::vector<MineInfo> items) {
    auto d = ns::Dictionary::make();
    d->setObject(std::string("1"), "RESULTSTAT");
    d->setObject(boxedList(std::move(items)), "INFOTITLE");
    return ns::Value(d);
}

inline ns::Value catalogueAnswer(const std::string& xml) {
    auto d = ns::Dictionary::make();
    d->setObject(std::string("1"), "RESULTSTAT");
    // The text goes in as raw bytes, unparsed, so malformed XML can be passed too.
    d->setObject(ns::Data::withString(xml), "INFODATA");
    return ns::Value(d);
}

}  // namespace barstest
