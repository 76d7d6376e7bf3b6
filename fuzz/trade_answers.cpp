// The trade answers as the session and the forms take them over, over any answer text: every
// converter of the session state (login, account lists, Hong Kong customers, fund and wealth
// lists, holdings summaries), the paged query grids of each kind the list forms show, the lookups,
// and the forms' own rules over the same answer (the quote price, the risk notice, the margin
// lists of each margin operation, the Hong Kong price steps, the futures contracts and the fund
// holdings). Nothing may crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeAnswers.h"
#include "Classes/Trade/Funds/FundHoldings.h"
#include "Classes/Trade/Futures/FuturesRules.h"
#include "Classes/Trade/HongKong/HkRules.h"
#include "Classes/Trade/Margin/MarginRules.h"
#include "Classes/Trade/Margin/MarginTables.h"
#include "Classes/Trade/Orders/OrderRules.h"

namespace {

void converters(ClientInfo& client, InputSave& input, ParseRecv& answer) {
    namespace ta = trade_answers;
    bool loggedIn = false;
    uint64_t session = 0;
    bool relogin = false;
    ta::LoginTargets targets{client, input, loggedIn};
    targets.linkSessionID = &session;
    targets.linkNeedRelogin = &relogin;
    ta::getKHJYInfo(targets, &answer);
    ta::getReloginInfo(targets, &answer);
    ta::getGDCXInfo(client, input, &answer);
    ta::getxyglzhCXInfo(client, &answer);
    ta::getXyPtGDCXInfo(client, &answer, 0);
    ta::getKYHYCXInfo(client, &answer);
    ta::getYHXXInfo(client, &answer);
    ta::getMultiYHXXInfo(client, &answer);
    std::vector<GridItems> contacts;
    ta::getLXCXInfo(contacts, &answer);
    ta::getGGKHXXInfo(client, &answer);
    ta::getJjgsInfo(client, &answer);
    ta::getJjZhInfo(client, &answer);
    ta::getJjdmInfo(client, &answer);
    ta::getLcgsInfo(client, &answer);
    ta::getLcZhInfo(client, &answer);
    ta::getLcdmInfo(client, &answer);
    ta::getLcdqdmInfo(client, &answer);
    ta::GetGfcxInfo(client, &answer);
    ta::GetFecxInfo2(client, &answer);
    ta::GetLcFecxInfo2(client, &answer);
    const std::string code = answer.getFieldData(0, 140);
    ta::GetKmsl(&answer, code, answer.getFieldData(0, 123), "", answer.getFieldData(0, 121));
    ta::GetZqmc(&answer, code);
    ta::GetKmsl2(&answer, code);
}

// The grids of the paged list forms (PagedListView::convert), one per query kind they show.
void grids(ClientInfo& client, ParseRecv& answer) {
    for (int32_t kind : {2, 6, 7, 10, 11, 12, 15, 17, 18, 23, 27, 30, 34, 58, 69, 73, 81, 87, 90}) {
        std::vector<GridItems> rows;
        int32_t total = 0;
        bool ok = kind == 27;
        trade_answers::getCXInfo(client, &answer, rows, kind, total, ok, "");
        if (kind == 10) {
            rows.clear();
            trade_answers::getCXInfo(client, &answer, &answer, rows, kind, total, ok, "");
        }
    }
}

void formRules(ClientInfo& client, const ParseRecv& answer) {
    for (int32_t tag : {0, 1, 2, 3}) (void)orderrules::quotePrice(answer, tag);
    if (auto notice = orderrules::riskNotice(answer.getFieldData(0, 149))) (void)notice;
    // The eligible lists of each margin operation, and of the plain buy and sell the form also
    // carries; stock repayment reads another column at broker 50 than at the others.
    std::vector<int32_t> tags{margintable::PlainBuy, margintable::PlainSell};
    for (const margintable::Operation& op : margintable::kOperations) tags.push_back(op.tag);
    for (int32_t tag : tags)
        for (int32_t broker : {50, 32})
            for (const auto& row : marginrules::listRows(answer, tag, broker)) {
                (void)marginrules::listText(row, tag);
                if (tag == margintable::CashRepay) (void)marginrules::contractText(row);
            }
    const auto steps = hkrules::parseStepTable(answer.getFieldData(0, 1227));
    (void)hkrules::unitPrice(steps, 10.0);
    (void)hkrules::stepLabel(steps, answer.getFieldData(0, 145), 3);
    std::vector<std::string> contracts;
    if (client.qhxxs && client.qhxxs->qhmxs)
        for (const auto& row : *client.qhxxs->qhmxs)
            if (row) contracts.push_back(row->hycode.value_or("") + "－" + row->hyname.value_or(""));
    (void)futuresrules::contractFor(answer.getFieldData(0, 140), contracts);
    (void)futuresrules::varietyContracts(answer.getFieldData(0, 140), contracts);
    FundHoldings holdings;
    holdings.rebuild(answer, 140, 204);
    (void)holdings.indexOf(answer.getFieldData(0, 140));
    (void)holdings.titles(client.jjinfos.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ParseRecv answer;
    answer.parseText(std::string(reinterpret_cast<const char*>(data), size));
    answer.btipflag = false;   // the failure alert is the screens' business, not the parse's
    ClientInfo client;
    InputSave input;
    converters(client, input, answer);
    grids(client, answer);
    formRules(client, answer);
    return 0;
}
