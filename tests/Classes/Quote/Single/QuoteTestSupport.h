/*
 * Builds the inputs and recorders that tests of the single-stock screen run on. A snapshot from
 * stock() goes into combAnswer(), which wraps it with the optional sections in a dictionary tagged
 * with code and market; failed() makes the counterpart that carries a status and no quote. The
 * fakes stand at the other end and take the calls going out: two of them keep text lines in call
 * order, the order fake keeps structs, and a test reads them back afterwards. Each fake has its
 * own record, so a new instance starts empty.
 */
#pragma once
// What the single-stock screen's tests share: snapshots and answers made in code, and recording
// stand-ins for the watch list, the quick order and the main screen.

#include <string>
#include <utility>
#include <vector>

#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Quote/Single/HQView.h"
#include "tests/Classes/Chart/Views/ChartViewFixture.h"

namespace quotetest {

inline TextListRef list(std::vector<std::string> items) {
    return std::make_shared<std::vector<std::string>>(std::move(items));
}

// A traded snapshot of a market with five levels around 10.
inline SinHqInfo stock(int setcode = 0, const char* code = "000001", const char* name = "平安银行") {
    // The figures agree with each other: nowP 10.2 against closeP 10 is a rise of 0.2, the 2
    // percent in zaf, and every price lies between minP and maxP. A test that changes one must
    // change the figures that depend on it.
    SinHqInfo s;
    s.setcode = setcode;
    s.gpcode = code;
    s.gpname = name;
    s.dataPre = 2;
    s.closeP = 10;
    s.openP = 10.1f;
    s.maxP = 10.5f;
    s.minP = 9.8f;
    s.nowP = 10.2f;
    s.zaf = 2;
    s.volume = 123456;
    s.amount = 125000000;
    s.liangbi = 1.2f;
    s.exchange = 0.56f;
    s.ActiveCapital = 350000;
    s.J_syl = 12.34f;
    s.hqdate = 20260105;
    // Entry 0 is the level nearest the trade price: sell prices climb from 10.21, buy prices fall
    // from 10.20. Price and volume lists run in parallel, so 10.23 in sellP goes with 13 in sellV.
    s.sellP = list({"10.21", "10.22", "10.23", "10.24", "10.25"});
    s.sellV = list({"11", "12", "13", "14", "15"});
    s.buyP = list({"10.20", "10.19", "10.18", "10.17", "10.16"});
    s.buyV = list({"21", "22", "23", "24", "25"});
    return s;
}

inline TickInfo tick(int minute, float price, int volume, int flag = 0) {
    TickInfo t;
    t.minute = minute;
    t.nowPrice = price;
    t.nowVol = volume;
    t.inOutFlag = flag;
    return t;
}

// Keeps one membership flag for all securities, not a list: after an accepted addStock for 000001,
// stockIsIn answers true for any code.
class FakeVAD : public OperVADDelegate {
public:
    bool stockIsIn(const std::string& code, int32_t setcode) override {
        calls.push_back("stockIsIn:" + code + ":" + std::to_string(setcode));
        return inList;
    }
    bool addStock(const std::string& code, int32_t setcode) override {
        calls.push_back("addStock:" + code + ":" + std::to_string(setcode));
        // A refused change is already recorded above, but leaves inList alone and returns false,
        // so a test can check both the attempt and the unchanged state.
        if (accept) inList = true;
        return accept;
    }
    bool deleteStock(const std::string& code, int32_t setcode) override {
        calls.push_back("deleteStock:" + code + ":" + std::to_string(setcode));
        if (accept) inList = false;
        return accept;
    }
    const VadGroups& getVadDic() const override { return groups; }
    const std::vector<SinHqInfo>& getVadInfoArray() const override { return infos; }
    // Stays 0 whatever infos holds, so a test that fills infos gets no matching count from here.
    int32_t getVadNum() const override { return 0; }
    std::vector<uint8_t> getStockCodeData6(const std::vector<VadRecord>&, int32_t, int32_t) override { return {}; }
    void ResetBak() override {}
    const std::vector<VadRecord>& GetVadDataBak2() const override { return bak; }
    bool inList = false, accept = true;
    std::vector<std::string> calls;
    VadGroups groups;
    std::vector<SinHqInfo> infos;
    std::vector<VadRecord> bak;
};

class FakeWT : public FastWTDelegate {
public:
    // The price is kept as a float, so compare it with 10.2f; the double 10.2 is a different
    // value.
    void fastWT(int32_t side, const std::string& code, float price) override { orders.push_back({side, code, price}); }
    struct Order {
        int32_t side;
        std::string code;
        float price;
    };
    std::vector<Order> orders;
};

class FakeMain : public showAdjacentDelegate {
public:
    // The bool is dropped here and in showNext, so calls cannot show which value was passed.
    void showPre(bool, const std::string& code, int32_t setcode) override { note("showPre:" + code, setcode); }
    void showNext(bool, const std::string& code, int32_t setcode) override { note("showNext:" + code, setcode); }
    void dealFullTextNav(int32_t state) override { calls.push_back("dealFullTextNav:" + std::to_string(state)); }
    void dealTradeStockInfo(const std::string& code, int32_t setcode) override { note("dealTradeStockInfo:" + code, setcode); }
    void showThePaoma() override { calls.push_back("showThePaoma"); }
    // Answers without recording, so a query does not disturb an exact comparison of calls.
    bool GetPaomaShowflag() override { return paoma; }
    void dealpaomabutton() override { calls.push_back("dealpaomabutton"); }
    void note(const std::string& call, int32_t setcode) { calls.push_back(call + ":" + std::to_string(setcode)); }
    bool paoma = true;
    std::vector<std::string> calls;
};

// The combined answer the hub's decoder makes, tagged for a security.
inline ns::Value combAnswer(const std::string& code, int setcode, int32_t flags, const SinHqInfo& quote,
                            std::vector<Minute_Unit> minutes = {}, std::vector<TickInfo> ticks = {},
                            std::vector<Analyse_Unit> bars = {}, int offset = 0) {
    auto d = ns::Dictionary::make();
    d->setObject(std::string("1"), "RESULTSTAT");
    d->setObject(std::to_string(flags), "FLAG");
    d->setObject(boxed(quote), "GGHQ");
    // Each section goes in only when its bit is set in flags, and a list passed without its bit is
    // dropped silently. With kMinute and kTicks the dictionary gets ZST and TICK, but no FXT,
    // FXTOFFSET or CWSJ.
    if (flags & HQView::kMinute) d->setObject(boxedList(std::move(minutes)), "ZST");
    if (flags & HQView::kKLine) {
        d->setObject(boxedList(std::move(bars)), "FXT");
        d->setObject(std::to_string(offset), "FXTOFFSET");
    }
    if (flags & HQView::kTicks) d->setObject(boxedList(std::move(ticks)), "TICK");
    if (flags & HQView::kFinance) d->setObject(boxed(FinanceData{}), "CWSJ");
    d->setObject(code, "sendzqdm");
    d->setObject(std::to_string(setcode), "sendsetcode");
    return ns::Value(d);
}

inline ns::Value failed(const std::string& code, int setcode, int status) {
    auto d = ns::Dictionary::make();
    // There is no FLAG or GGHQ here. Pass a status other than 1, the value combAnswer() uses for a
    // good answer.
    d->setObject(std::to_string(status), "RESULTSTAT");
    d->setObject(code, "sendzqdm");
    d->setObject(std::to_string(setcode), "sendsetcode");
    return ns::Value(d);
}

}  // namespace quotetest
