#pragma once
// Turning the account's dynamic token on or off: on showing, the token's serial number, issue date
// and state are asked for (kind 105, a one-page list); the state decides which of "启  用" and
// "停  用" may be pressed; either sends the typed token password (kind 104, on 1 or off 0), and a
// change asks for the state again. An account without a token shows "没有找到令牌信息" and
// nothing to press.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Trade/Tokens/TokenForm.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"

class EGetData;

class ETdtlpView : public TokenForm {
public:
    static constexpr int32_t kStatusKind = 105, kStatusPage = 1109, kChangeKind = 104;
    static constexpr int32_t kStartOffset = 16, kLines = 16, kTotal = 48000;
    static constexpr int16_t kOn = 1, kOff = 0;
    static constexpr int kStartTag = 200, kStopTag = 201, kCancelTag = 202;
    static constexpr const char* kOffState = "令牌停用";
    static constexpr const char* kNoToken = "没有找到令牌信息";

    // initWithFram:leftBlank:theWidth:theTag:withStyle:withTitleflag:withWttag:getdata:
    static std::shared_ptr<ETdtlpView> make(const cg::Rect& frame, double leftBlank, double width, int32_t tag,
                                            int64_t style, bool titleflag, int32_t wtTag, std::weak_ptr<EGetData> hub);
    ETdtlpView(const cg::Rect& frame, double leftBlank, double width);
    std::string className() const override { return "ETdtlpView"; }

    // The issue date yyyymmdd as "2024年03月15日"; empty for 0 or less.
    static std::string issueDate(long value);

    void onviewWillAppear(bool animated) override;
    // The status query.
    void onviewDidAppear(bool animated) override;
    std::optional<double> heightForHeader(ui::TableView&, int) override { return kHeaderHeight; }

    std::shared_ptr<ui::Label> tipLabel, tipLabel1, tipLabel2, tipLabel3;
    std::shared_ptr<ui::Label> lpNumberLabel, lpTimeLabel, lpStateLabel;
    std::shared_ptr<KBCustomTextField> dtlpText;
    std::shared_ptr<ui::Button> startBtn, stopBtn, cancelBtn;
    bool bInputFlag = true;
    bool m_btitleflag = false;

protected:
    void build(bool titleflag) override;
    std::vector<Row> formRows() override;
    // The keyboard's Done key turns the token on, as "启  用" does.
    void submit() override { change(kOn); }
    int32_t returnCode() const override { return kChangeKind; }

private:
    static constexpr double kHeaderHeight = 100;
    void queryStatus();
    void showStatus(const ParseRecv& answer);
    void clickStart();
    void clickStop();
    void change(int16_t on);
    // Enabled with a red title, or disabled with a grey one.
    static void setActive(ui::Button& button, bool active);
};
