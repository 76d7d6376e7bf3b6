#pragma once
// The Hong Kong pledge-ratio query form (menu function 6415, margin accounts only: the host checks
// the account): the person types a Hong Kong code and reads the security's name and the share of
// its value the broker counts as collateral. A code of 1 to 4 digits means the five it stands
// for; leaving the field (the fifth digit does it by itself half a second later), its return key
// and "确 定" ask the broker (98). A successful answer shows the name and the ratio and looks the
// code up on the quote side, where every Hong Kong match opens its quote page through the shell's
// quote navigation (`theDelegate`, set on the side panel's form only). The form sends no order:
// no confirmation, no busy cycle; a failure is told in an alert. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Trade/Secondary/RowForm.h"
#include "platform/foundation/Value.h"

class EGetData;

class RIvoduStockDYLViewHK : public RowForm {
public:
    static constexpr int32_t kQueryKind = 98;
    static constexpr int32_t kCloseCode = 98;   // showCell: of the hosts
    static constexpr size_t kCodeLength = 5;
    // The quote search looks in the Hong Kong market; only matches of its market class open.
    static constexpr int32_t kSearchMarket = EGetData::kSearchHongKong;
    static constexpr int16_t kHongKongClass = 101;
    static constexpr const char* kTitle = "股票抵债率查询";
    static constexpr const char* kCodeCaption = "证券代码 ";
    static constexpr const char* kRatioCaption = "股票抵押率 ";
    static constexpr const char* kFailedBroker16 = "您的申请处理失败,原因是:\r%@";

    // initWithFram:leftBlank:theWidth:theTag:withStyle:withTitleflag: (the tag 0, the style unread).
    static std::shared_ptr<RIvoduStockDYLViewHK> make(const cg::Rect& frame, double leftBlank, double width,
                                                      bool titleflag, std::weak_ptr<EGetData> hub);
    RIvoduStockDYLViewHK(const cg::Rect& frame, double leftBlank, double width);
    std::string className() const override { return "RIvoduStockDYLViewHK"; }

    void onviewWillAppear(bool animated) override;
    // Empties the code, the name and the ratio.
    void cleanscreen() override;
    // Another code than the one shown empties the name and the ratio, as an edit does.
    void setCode(const std::string& code) override;
    // Sends the query of a complete code (nothing for another length).
    void QueryGpInfo();
    // The quote search's answer: "NUM" matches in "STOCK".
    void dealTheStockData(const ns::Value& answer);
    // The return key leaves the field, which queries: nothing more, so one query leaves.
    bool shouldReturn(ui::TextField& field) override;

    std::shared_ptr<KBCustomTextField> gpcodeText;
    std::shared_ptr<ui::Label> gpnameLabel, gddmLabel;

protected:
    std::vector<Row> formRows() override;
    void submit() override;
    int32_t returnCode() const override { return kCloseCode; }
    void fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) override;
    void fieldCleared(KBCustomTextField& field) override;
    void fieldEnded(KBCustomTextField& field) override;

private:
    void build(bool titleflag);
    // Empties the name and the ratio: what the last answer said no longer goes with the code.
    void forgetAnswer();
    void searchQuote(const std::string& code);
};
