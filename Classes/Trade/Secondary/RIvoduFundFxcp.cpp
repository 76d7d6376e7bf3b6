/*
 * Runs a questionnaire one question at a time over a single table, then sends the collected
 * choices as one string. The first appearance requests the questions, whose answer fills
 * requestarr; later appearances reuse them and start again. The state is two numbers, m_ncurindex
 * counted from 0 and m_nselindex counted from 1, plus the growing ansarr. OnNext records a choice
 * and moves on until current() returns null, which means that no question is left and triggers the
 * submission. The table reads both numbers whenever it redraws, so they have to be set before
 * showQuestion.
 */
#include "Classes/Trade/Secondary/RIvoduFundFxcp.h"

#include <cstdio>
#include <cstdlib>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Trade/Form/TradeTexts.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/ImageView.h"

RIvoduFundFxcp::RIvoduFundFxcp(const cg::Rect& frame) : TradeForm(frame) {}

std::shared_ptr<RIvoduFundFxcp> RIvoduFundFxcp::make(const cg::Rect& frame, double, double, int32_t,
                                                     std::weak_ptr<EGetData> hub) {
    // Construction takes two steps because build() calls shared_from_this(), which needs a
    // shared_ptr that already owns the form.
    auto v = std::make_shared<RIvoduFundFxcp>(frame);
    v->setEGetData(std::move(hub));
    v->build();
    return v;
}

// The count is checked against the fields present: {"Q", "3", "a", "b"} stops at index 4 and
// yields the two options a and b. Empty fields give a question without text or options, and a
// missing count gives no options.
RIvoduFundFxcp::Question RIvoduFundFxcp::questionOf(const std::vector<std::string>& fields) {
    Question q;
    if (fields.empty()) return q;
    q.text = tradetext::riskQuestion(fields[0]);
    const long n = fields.size() > 1 ? std::strtol(fields[1].c_str(), nullptr, 10) : 0;
    for (long i = 0; i < n && size_t(i) + 2 < fields.size(); ++i) q.options.push_back(fields[size_t(i) + 2]);
    return q;
}

// One step is two thirds of the table's width, and the quotient is cut to a whole number. In a
// table 300 wide a step is 200, so a text 450 wide gives k = 2 and a height of 100, while one 390
// wide gives k = 1 and the plain 43. A table without width also gets 43, which avoids the division
// by zero.
double RIvoduFundFxcp::headerHeight(double w, double tableWidth) {
    const double third = tableWidth * 2 / 3;
    const int k = third > 0 ? int(w / third) : 0;
    return k > 1 ? 50.0 * k : 43;
}

void RIvoduFundFxcp::build() {
    auto self = std::static_pointer_cast<RIvoduFundFxcp>(shared_from_this());
    auto back = ui::make<ui::ImageView>(QorNSExtendedData::QorimageNamed("xdbg.png"));
    back->setTag(kBackdropTag);
    back->setBackgroundColor(ui::Color::white());
    addSubview(back);
    titleview = ui::make<ui::TextView>(cg::Rect());
    titleview->textAlignment = ui::TextAlignment::Left;
    titleview->setBackgroundColor(ui::Color::clear());
    titleview->setFont(ui::Font::named("Georgia", 16).value_or(ui::Font::systemFont(16)));
    titleview->textColor = ui::Color(107 / 255.0, 106 / 255.0, 106 / 255.0, 1);
    titleview->editable = false;
    addSubview(titleview);
    myTableView = ui::make<ui::TableView>(cg::Rect(), ui::TableView::Style::Plain);
    myTableView->separatorStyle = 0;
    myTableView->separatorColor = ui::Color::clear();
    myTableView->setBackgroundColor(ui::Color::clear());
    myTableView->dataSource = std::weak_ptr<ui::TableViewDataSource>(self);
    myTableView->setDelegate(self);
    addSubview(myTableView);
    nextButton = popup::pictureButton("下一题", cg::Rect(), kNextTag);
    nextButton->addTarget(ns::Action::method(self, "OnNext", &RIvoduFundFxcp::OnNext), ui::TouchUpInside);
    // The zero alpha is also the mark that no questions have arrived: OnNext tests it before doing
    // anything.
    nextButton->setAlpha(0);
    addSubview(nextButton);
    cancelButton = popup::pictureButton("取 消", cg::Rect(), kCancelTag);
    cancelButton->addTarget(ns::Action::method(self, "OnCancel", &RIvoduFundFxcp::OnCancel), ui::TouchUpInside);
    addSubview(cancelButton);
    // The views were made with empty rectangles, so this call gives them their first frames.
    layoutSubviews();

    answers(kQuestionsKind)
        .onSuccess([this](const ParseRecv& a) {
            // One answer row is one question. The rows have to be stored before showQuestion,
            // which reads the first of them.
            for (const auto& row : a.sData) requestarr.push_back(questionOf(row));
            nextButton->setAlpha(1);
            m_ncurindex = 0;
            m_nselindex = 1;
            showQuestion();
        })
        .onFailure([this](const ParseRecv& a) {
            // Closing this alert leaves the form as it is: empty, with only the cancel button.
            if (a.btipflag) alert(a.psErrorData, 0);
        });
    answers(kAnswersKind)
        .failing("%@")
        .onSuccess([this](const ParseRecv& a) {
            // The flag is set as soon as the server accepts the answers, so it holds even if the
            // result alert is never closed.
            if (auto hub = eGetData.lock(); hub && hub->clientinfos) hub->clientinfos->m_nriskflag = 1;
            alert(a.getFieldData(0, 149), kResultTag);
        });
}

void RIvoduFundFxcp::layoutSubviews() {
    TradeForm::layoutSubviews();
    const double W = bounds().width(), H = bounds().height(), centre = W / 2;
    if (ui::View* back = viewWithTag(kBackdropTag)) back->setFrame(cg::Rect(0, 0, W, H));
    titleview->setFrame(cg::Rect(0, 40, W, 80));
    // The table leaves 130 points above and 40 below; the clamp keeps its height from turning
    // negative in a form lower than 170 points.
    myTableView->setFrame(cg::Rect(0, 130, W, std::max(0.0, H - 170)));
    nextButton->setFrame(cg::Rect(centre - 116, H - 40, 96, 35));
    cancelButton->setFrame(cg::Rect(centre + 20, H - 40, 96, 35));
}

// Null means no questions yet or the last one passed, and callers rely on it as the end mark. The
// pointer goes into requestarr, so it must not be kept across a change of that vector.
const RIvoduFundFxcp::Question* RIvoduFundFxcp::current() const {
    if (m_ncurindex < 0 || size_t(m_ncurindex) >= requestarr.size()) return nullptr;
    return &requestarr[size_t(m_ncurindex)];
}

void RIvoduFundFxcp::showQuestion() {
    const Question* q = current();
    titleview->setText(q ? q->text : std::string());
    myTableView->reloadData();
}

void RIvoduFundFxcp::onviewWillAppear(bool animated) {
    TradeForm::onviewWillAppear(animated);
    // Questions already fetched are shown from the start without a new request. The earlier
    // choices are dropped first, as OnNext appends and would otherwise mix two passes in one
    // string.
    if (!requestarr.empty()) {
        releaseans();
        m_ncurindex = 0;
        m_nselindex = 1;
        showQuestion();
        return;
    }
    nextButton->setAlpha(0);
    startRequest([](EGetData& hub, int16_t window, uint64_t session) {
        hub.tradeSenders().sendTradeQueryData(kQuestionsKind, kQuestionsKind, window, session, hub.GetStartIndex(), 200,
                                              2, "");
    });
}

void RIvoduFundFxcp::cleanscreen() {
    titleview->setText("");
    myTableView->reloadData();
    TradeForm::cleanscreen();
}

// ---- the current question ----

int RIvoduFundFxcp::numberOfSections(ui::TableView&) {
    const Question* q = current();
    titleview->setText(q ? q->text : std::string());
    // An option is a section, not a row: its header is the button to tap, and the section's single
    // row is an empty strip 5 points high that separates it from the next.
    return q ? int(q->options.size()) : 0;
}

ui::TableViewCellRef RIvoduFundFxcp::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    const std::string id = "jjcpCell" + std::to_string(path.section);
    ui::TableViewCellRef cell = table.dequeueReusableCell(id);
    if (!cell) cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, id);
    cell->selectionStyle = 0;
    cell->setBackgroundColor(ui::Color::clear());
    return cell;
}

// A section beyond the current options gets the one-line height, the same as headerHeight gives a
// short text.
std::optional<double> RIvoduFundFxcp::heightForHeader(ui::TableView& table, int section) {
    const Question* q = current();
    if (!q || section < 0 || size_t(section) >= q->options.size()) return 43;
    const double w = ui::sizeWithFont(q->options[size_t(section)], ui::Font::systemFont(ui::Font::systemFontSize())).width;
    return headerHeight(w, table.frame().width());
}

ui::ViewRef RIvoduFundFxcp::viewForHeader(ui::TableView&, int section) {
    const Question* q = current();
    auto self = std::static_pointer_cast<RIvoduFundFxcp>(shared_from_this());
    auto b = ui::Button::withType(ui::Button::Type::Custom);
    const std::string option = q && size_t(section) < q->options.size() ? q->options[size_t(section)] : "";
    b->setTitle("  " + option);
    b->titleLabel()->setFont(ui::Font::systemFont(17));
    b->titleLabel()->setNumberOfLines(0);
    b->setTitleColor(ui::Color::black(), ui::StateNormal);
    b->setTitleColor(ui::Color::black(), ui::StateHighlighted);
    b->contentHorizontalAlignment = 1;
    // The picture comes from m_nselindex, so a header built again after a reload still shows the
    // choice.
    b->setImage(QorNSExtendedData::QorimageNamed(m_nselindex == section + 1 ? "Selected.png" : "Unselected.png"));
    // The tag is the option's number counted from 1, directly comparable with m_nselindex and used
    // by headerClicked to find the button.
    b->setTag(section + 1);
    b->addTarget(ns::Action::method(self, "headerClicked", &RIvoduFundFxcp::headerClicked), ui::TouchUpInside);
    return b;
}

// ---- the person ----

void RIvoduFundFxcp::headerClicked(const ns::Value& sender) {
    jyhasoper();
    auto button = sender.objectAs<ui::Button>();
    if (!button || button->tag() == m_nselindex) return;
    if (m_nselindex > 0)
        if (auto* old = dynamic_cast<ui::Button*>(myTableView->viewWithTag(m_nselindex)))
            old->setImage(QorNSExtendedData::QorimageNamed("Unselected.png"));
    m_nselindex = button->tag();
    button->setImage(QorNSExtendedData::QorimageNamed("Selected.png"));
}

void RIvoduFundFxcp::OnNext() {
    jyhasoper();
    // Hidden until the questions are in; one submission at a time.
    if (nextButton->alpha() == 0 || !IsCanQueryOther() || !current()) return;
    // The index moves on first, but m_nselindex still belongs to the question being left, so it
    // must be read before the reset to 1 below. With the third option selected it is 3 and "2;" is
    // appended. The buffer has room for any int with its semicolon and terminator.
    ++m_ncurindex;
    char answer[16];
    std::snprintf(answer, sizeof answer, "%i;", m_nselindex - 1);
    ansarr += answer;
    if (current()) {
        m_nselindex = 1;
        showQuestion();
        return;
    }
    // There is no current question now, so this empties the title and the options before the
    // answers go out.
    showQuestion();
    // The request holds its own copy, so clearing ansarr cannot change what it sends.
    const std::string answers = ansarr;
    startRequest([answers](EGetData& hub, int16_t window, uint64_t session) {
        hub.tradeSenders().sendTradeWTDataAns(kAnswersKind, window, session, 0, answers, 0);
    });
}

void RIvoduFundFxcp::close() {
    // The host is held weakly; if it is gone, nothing happens.
    if (auto host = myDelegate.lock()) host->showCell(kCloseCode);
}

void RIvoduFundFxcp::OnCancel() { close(); }

void RIvoduFundFxcp::alertAnswered(int tag, int) {
    // The alert for a failed question request carries tag 0, so answering it does not close the
    // form.
    if (tag == kResultTag) close();
}
