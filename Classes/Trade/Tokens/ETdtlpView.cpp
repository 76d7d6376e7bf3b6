/*
 * Shows whether the account's dynamic token is on or off and lets the user switch it. Each
 * appearance blanks the previous status and queries it again; the answer goes to showStatus(),
 * which fills the labels and enables one of the two switching buttons. A press sends the typed
 * password through change(), and a successful answer asks for the status once more, so the buttons
 * follow what the server reports and not the press itself. The status labels are subviews laid
 * over the list's header, while the password field and the buttons are rows of the list.
 */
#include "Classes/Trade/Tokens/ETdtlpView.h"

#include <cstdio>
#include <cstdlib>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Views/Popups/PopupKit.h"

namespace {

const ui::Color kRed{1, 0, 0, 1};
const ui::Color kGrey{0.83, 0.83, 0.83, 1};

}  // namespace

ETdtlpView::ETdtlpView(const cg::Rect& frame, double leftBlank, double width)
    : TokenForm(frame, leftBlank, width, kHeaderHeight) {}

std::shared_ptr<ETdtlpView> ETdtlpView::make(const cg::Rect& frame, double leftBlank, double width, int32_t tag, int64_t,
                                             bool titleflag, int32_t wtTag, std::weak_ptr<EGetData> hub) {
    // made() sets the tag, the mode and the hub before it calls build(). build() uses
    // shared_from_this(), which needs a shared owner, so that work can't move into the
    // constructor. The style argument is unnamed and has no effect.
    return made<ETdtlpView>(frame, leftBlank, width, tag, titleflag, wtTag, std::move(hub));
}

std::string ETdtlpView::issueDate(long value) {
    if (value <= 0) return {};
    char text[64];
    // For 20240315 the parts are 20240315 / 10000 = 2024, 20240315 / 100 % 100 = 3 and 20240315 %
    // 100 = 15. The padding turns the 3 into 03. The parts are not checked against a calendar.
    std::snprintf(text, sizeof text, "%04ld年%02ld月%02ld日", value / 10000, value / 100 % 100, value % 100);
    return text;
}

void ETdtlpView::setActive(ui::Button& button, bool active) {
    button.setEnabled(active);
    button.setTitleColor(active ? kRed : kGrey, ui::StateNormal);
}

void ETdtlpView::build(bool titleflag) {
    m_btitleflag = titleflag;
    addBackdrop(true);
    double top = 40;
    if (titleflag) {
        addTitleBar("启用/停用");
        auto hub = eGetData.lock();
        // Only a known version below 7 keeps 40; a missing hub or a version of 0 gives 45.
        top = hub && hub->fiosversion > 0 && hub->fiosversion < 7 ? 40 : 45;
    }
    myTableView = addRowTable(top, ui::TableView::Style::Plain);
    // The captions and values stand in the list's blank header band.
    auto line = [&](double x, double y, double w, const std::string& text, ui::Color colour) {
        auto l = ui::make<ui::Label>(cg::Rect(x, y, w, 30));
        l->setText(text);
        l->setTextColor(colour);
        l->setBackgroundColor(ui::Color::clear());
        addSubview(l);
        return l;
    };
    const double captionWidth = 140;
    // Values start at x + 140, which equals m_left once m_left exceeds 140: a margin of 150 gives
    // x = 10 and values at 150. With a narrower margin x is 10, so the captions don't start left
    // of the screen.
    const double x = m_left > captionWidth ? m_left - captionWidth : 10;
    tipLabel1 = line(x, top + 5, captionWidth, "您的令牌编号是 ", ui::Color::black());
    tipLabel2 = line(x, top + 35, captionWidth, "您的申领时间是 ", ui::Color::black());
    tipLabel3 = line(x, top + 65, captionWidth, "您的令牌状态是 ", ui::Color::black());
    lpNumberLabel = line(x + captionWidth, top + 5, m_width, "", ui::Color{0, 0, 1, 1});
    lpTimeLabel = line(x + captionWidth, top + 35, m_width, "", ui::Color{0, 0, 1, 1});
    lpStateLabel = line(x + captionWidth, top + 65, m_width, "", ui::Color{0, 0, 1, 1});
    // Shares the middle line with the date caption and its value, so one group has to be hidden
    // whenever the other shows; showStatus() does that.
    tipLabel = line(x, top + 35, captionWidth + m_width, kNoToken, kRed);
    tipLabel->setHidden(true);

    dtlpText = tokenField(4);
    auto self = std::static_pointer_cast<ETdtlpView>(shared_from_this());
    // Three buttons and two gaps of 5 fill m_width exactly: 310 gives buttons 100 wide at offsets
    // 0, 105 and 210.
    const double w = (m_width - 10) / 3;
    auto button = [&](const char* title, int tag, double at) {
        return popup::pictureButton(title, cg::Rect(m_left + at * (w + 5), 5, w, 40), tag);
    };
    startBtn = button("启  用", kStartTag, 0);
    stopBtn = button("停  用", kStopTag, 1);
    cancelBtn = button("取 消", kCancelTag, 2);
    startBtn->addTarget(ns::Action::method(self, "clickBtn:", &ETdtlpView::clickStart), ui::TouchUpInside);
    stopBtn->addTarget(ns::Action::method(self, "clickBtn:", &ETdtlpView::clickStop), ui::TouchUpInside);
    cancelBtn->setTitleColor(ui::Color::black(), ui::StateNormal);
    cancelBtn->addTarget(ns::Action::method(std::static_pointer_cast<TradeForm>(self), "cancelButtonClick",
                                            &TradeForm::cancelButtonClick),
                         ui::TouchUpInside);
    // Neither switch can be pressed until a status answer tells which one applies.
    setActive(*startBtn, false);
    setActive(*stopBtn, false);
    // Listing the rows makes formRows() dereference the password field, so this has to come after
    // the field and the buttons are created.
    refit();

    // Status answers are registered under the page number, change answers under the request kind.
    // Both sets of handlers do nothing while baddflag is false.
    answers(kStatusPage).onSuccess([this](const ParseRecv& a) { showStatus(a); }).onFailure([this](const ParseRecv& a) {
        if (baddflag) refused(a);
    });
    answers(kChangeKind)
        .onSuccess([this](const ParseRecv& a) {
            if (!baddflag) return;
            confirmed(a);
            dtlpText->setText("");
            // Reads the new state back from the server; the buttons are switched when that answer
            // reaches showStatus().
            queryStatus();
        })
        .onFailure([this](const ParseRecv& a) {
            if (baddflag) refused(a);
        });
}

std::vector<RowForm::Row> ETdtlpView::formRows() {
    // Outside the full mode there is no field and no button, but the status labels still show, as
    // they are not rows.
    if (!fullMode()) return {};
    dtlpText->setEnabled(bInputFlag);
    // The buttons keep the state the last status answer gave them.
    return {{"请输入动态令牌 ", {dtlpText}, nullptr}, {"", {startBtn, stopBtn, cancelBtn}, nullptr}};
}

void ETdtlpView::onviewWillAppear(bool animated) {
    TokenForm::onviewWillAppear(animated);
    // A status from an earlier showing may be out of date, so it is cleared here before
    // onviewDidAppear() asks again.
    setActive(*startBtn, false);
    setActive(*stopBtn, false);
    for (const auto& l : {lpNumberLabel, lpTimeLabel, lpStateLabel}) l->setText("");
    refit();
}

void ETdtlpView::onviewDidAppear(bool) { queryStatus(); }

void ETdtlpView::queryStatus() {
    startRequest([](EGetData& hub, int16_t window, uint64_t session) {
        hub.tradeSenders().sendTradeQueryData(kStatusKind, kStatusPage, window, session, hub.GetStartIndex() + kStartOffset,
                                              kLines, kTotal, "");
    });
}

void ETdtlpView::showStatus(const ParseRecv& a) {
    if (!baddflag) return;
    // An answer without rows means the account has no token. The fields below are read from row 0,
    // so they are reached only when there is one.
    const bool known = a.nrownum > 0;
    tipLabel->setHidden(known);
    for (const auto& l : {tipLabel1, tipLabel2, tipLabel3, lpNumberLabel, lpTimeLabel, lpStateLabel}) l->setHidden(!known);
    if (!known) {
        setActive(*startBtn, false);
        setActive(*stopBtn, false);
        refit();
        return;
    }
    lpNumberLabel->setText(a.getFieldData(0, 5506));
    const std::string state = a.getFieldData(0, 147);
    lpStateLabel->setText(state);
    // atol gives 0 for text that doesn't start with a number, and issueDate() then leaves the
    // label empty.
    lpTimeLabel->setText(issueDate(std::atol(a.getFieldData(0, 5509).c_str())));
    refit();
    // The state is compared as exact text: the off state enables only the start button, and any
    // other text enables only the stop button.
    const bool off = state == kOffState;
    setActive(*startBtn, off);
    setActive(*stopBtn, !off);
}

void ETdtlpView::clickStart() {
    jyhasoper();
    change(kOn);
}

void ETdtlpView::clickStop() {
    jyhasoper();
    change(kOff);
}

void ETdtlpView::change(int16_t on) {
    const std::string token = dtlpText->text();
    // The password is captured by value, so the request doesn't depend on what the field holds
    // later. The last argument, a second password in the clock synchronising view, stays empty
    // here.
    submitRequest([on, token](EGetData& hub, int16_t window, uint64_t session) {
        hub.tradeSenders().sendTradeQueryDataToken(kChangeKind, window, session, on, kSafeMode, token, "");
    });
}
