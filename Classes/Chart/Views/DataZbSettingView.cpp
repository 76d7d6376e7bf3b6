/*
 * Builds the four-row parameter panel and carries values between the stored record of an indicator
 * type, the text fields and m_nParam. showZbLabelName has to run before showZbBase, because it
 * sets the m_nZbType by which the record is found. While the user edits, the field texts are the
 * working copy: the steppers and the defaults button write there, and the stored record is left
 * alone. okClick checks the texts, reads them into m_nParam and passes them to the delegate, which
 * does the storing. Rows count from 0 in the arrays but from 1 in textIndex, endEditing and the
 * alert tags, where 0 means no row.
 */
#include "Classes/Chart/Views/DataZbSettingView.h"

#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"

// The position in the table is the type number, so entries cannot be reordered. An empty row text
// makes showZbLabelName hide that row's field and stepper.
const std::array<DataZbSettingView::TypeTexts, 23> DataZbSettingView::kTypeTexts = {{
    {"MACD参数调整", {"快线移动平均(日)", "慢线移动平均(日)", "移动平均(日)", ""}},
    {"KDJ参数调整", {"K(天数)", "D(天数)", "J(天数)", ""}},
    {"RSI参数调整", {"RSI1(日)", "RSI2(日)", "RSI3(日)", ""}},
    {"BIAS参数调整", {"BIAS1(日)", "BIAS2(日)", "BIAS3(日)", ""}},
    {"DMA参数调整", {"快线移动平均(日)", "慢线移动平均(日)", "移动平均(日)", ""}},
    {"OBV参数调整", {"移动平均(日)", "", "", ""}},
    {"ROC参数调整", {"变动率(日)", "移动平均(日)", "", ""}},
    {"MTM参数调整", {"动量线(日)", "移动平均(日)", "", ""}},
    {"CR参数调整", {"带状能量线(日)", "移动平均(日)", "移动平均(日)", ""}},
    {"DMI参数调整", {"DMI(日)", "移动平均(日)", "", ""}},
    {"BRAR参数调整", {"情绪指标(日)", "", "", ""}},
    {"VR参数调整", {"成交量变异率(日)", "移动平均(日)", "", ""}},
    {"TRIX参数调整", {"TRIX(日)", "移动平均(日)", "", ""}},
    {"EMV参数调整", {"成交量变异率(日)", "移动平均(日)", "", ""}},
    {"WR参数调整", {"成交量变异率(日)", "移动平均(日)", "", ""}},
    {"CCI参数调整", {"天数", "", "", ""}},
    {"PSY参数调整", {"心理线(日)", "移动平均(日)", "", ""}},
    {"DPO参数调整", {"区间振荡线(日)", "移动平均(日)", "", ""}},
    {"BOLL参数调整", {"布林线(日)", "", "", ""}},
    {"ASI参数调整", {"移动平均(日)", "", "", ""}},
    {"SAR参数调整", {"天数参数", "加速因子参数", "加速因子增量", "反向临界参数"}},
    {"均线参数调整", {"移动平均(日)", "移动平均(日)", "移动平均(日)", ""}},
    {"均线参数调整", {"移动平均(日)", "移动平均(日)", "移动平均(日)", ""}},
}};

// Used only for a type without a stored record, in the same order as kTypeTexts. A value may
// belong to a row that is not shown, such as the 40 in CR's fourth place.
const std::array<std::array<int16_t, 4>, 23> DataZbSettingView::kDefaults = {{
    {12, 26, 9, 0}, {9, 3, 3, 0}, {6, 12, 24, 0}, {12, 26, 9, 0}, {10, 50, 10, 0}, {12, 26, 9, 0},
    {12, 6, 0, 0},  {12, 6, 0, 0}, {26, 10, 20, 40}, {14, 6, 0, 0}, {26, 0, 0, 0}, {26, 6, 0, 0},
    {12, 9, 0, 0},  {14, 9, 0, 0}, {10, 6, 0, 0}, {14, 0, 0, 0}, {26, 6, 0, 0}, {20, 6, 0, 0},
    {20, 0, 0, 0},  {6, 0, 0, 0},  {4, 2, 2, 20}, {20, 10, 0, 0}, {20, 10, 0, 0},
}};

namespace {
constexpr const char* kRowPlaceholders[4] = {"指标一", "指标二", "指标三", "指标四"};
}

DataZbSettingView::DataZbSettingView(const cg::Rect& frame) : ui::View(frame) {}

// Works only once a shared_ptr owns the view, so it must not be called from the constructor.
std::shared_ptr<DataZbSettingView> DataZbSettingView::self() {
    return std::static_pointer_cast<DataZbSettingView>(shared_from_this());
}

// Use this rather than the constructor alone: layoutLabel needs self(), which requires an owner,
// and reads its colours through the hub, so both must be in place before it runs.
std::shared_ptr<DataZbSettingView> DataZbSettingView::initWithFrame(const cg::Rect& frame, std::weak_ptr<EGetData> hub) {
    auto v = ui::make<DataZbSettingView>(frame);
    v->eGetData = std::move(hub);
    v->forgineY = static_cast<float>(frame.origin.y);
    // Lies one panel height above the given frame: y 500 with height 240 gives 260.
    v->viewFrame = cg::Rect(frame.origin.x, frame.origin.y - frame.size.height, frame.size.width, frame.size.height);
    v->layoutLabel();
    return v;
}

void DataZbSettingView::layoutLabel() {
    auto me = self();
    backimageView = ui::make<ui::ImageView>(cg::Rect(0, 0, bounds().size.width, bounds().size.height));
    const ui::Color back = screen::color(eGetData, &tagEMBCLRCFG::ACTION_POPOVERBAKCOLOR);
    backimageView->setBackgroundColor(back);
    addSubview(backimageView);
    const ui::Color text = screen::textOn(back);
    titleLabel = ui::make<ui::Label>(cg::Rect(5, 2, 150, 31));
    titleLabel->setFont(ui::Font::boldSystemFont(16));
    titleLabel->setText("指标设置");
    titleLabel->setTextColor(text);
    titleLabel->setBackgroundColor(ui::Color::clear());
    addSubview(titleLabel);
    rightBtn = ui::Button::withType(ui::Button::Type::Custom);
    rightBtn->setFrame(cg::Rect(285, 3, 29, 29));
    rightBtn->setImage(QorNSExtendedData::QorimageNamed("close.png"));
    rightBtn->setImage(QorNSExtendedData::QorimageNamed("close_press.png"), ui::StateHighlighted);
    rightBtn->addTarget(ns::Action::method(me, "btnClick:", &DataZbSettingView::closeClick), ui::TouchUpInside);
    addSubview(rightBtn);
    for (int k = 0; k < 4; ++k) {
        // Rows are 40 points high and start at 40, 80, 120 and 160, which leaves 0 to 40 for the
        // title and puts the buttons at 200.
        const double r = 40.0 * (k + 1);
        zbLabel[k] = ui::make<ui::Label>(cg::Rect(5, r, 120, 40));
        zbLabel[k]->setFont(ui::Font::systemFont(14));
        zbLabel[k]->setTextColor(text);
        zbLabel[k]->setTag(k + 1);
        zbLabel[k]->setText(kRowPlaceholders[k]);
        zbLabel[k]->setBackgroundColor(ui::Color::clear());
        addSubview(zbLabel[k]);
        auto field = ui::make<KBCustomTextField>(cg::Rect(130, r + 4, 100, 32));
        field->borderStyle = ui::TextField::BorderStyle::RoundedRect;
        field->keyboardType = 4;
        field->returnKeyType = 9;
        field->textAlignment = ui::TextAlignment::Center;
        field->nlimitlen = 3;
        field->autocorrectionType = 1;
        field->clearButtonMode = ui::TextField::ViewMode::WhileEditing;
        field->placeholder = kRowPlaceholders[k];
        field->setText("2");
        field->delegate = std::static_pointer_cast<ui::TextFieldDelegate>(me);
        field->kbDelegate = std::static_pointer_cast<KBCustomTextFieldDelegate>(me);
        zbText[k] = field;
        addSubview(field);
        zbSpin[k] = CustomSpin::make(cg::Rect(230, r, 70, 40));
        zbSpin[k]->spinDelegate = std::static_pointer_cast<CustomSpinDelegate>(me);
        addSubview(zbSpin[k]);
    }
    const auto button = [&](const char* title, double x, void (DataZbSettingView::*action)()) {
        auto b = ui::Button::withType(ui::Button::Type::Custom);
        b->setFrame(cg::Rect(x, 200, 130, 40));
        b->setTitle(title);
        b->setTitleColor(ui::Color::black());
        b->setBackgroundImage(QorNSExtendedData::QorimageNamed("queding3.png"));
        b->setBackgroundImage(QorNSExtendedData::QorimageNamed("queding4.png"), ui::StateHighlighted);
        b->addTarget(ns::Action::method(me, "btnClick:", action), ui::TouchUpInside);
        addSubview(b);
        return b;
    };
    defaultBtn = button("默认参数", 20, &DataZbSettingView::defaultClick);
    OKBtn = button("确   定", 180, &DataZbSettingView::okClick);
}

// Takes position and size from the new frame but keeps the resting y in forgineY. setViewHide
// calls the base class version instead, so sliding the panel does not alter viewFrame.
void DataZbSettingView::setFrame(const cg::Rect& frame) {
    viewFrame = cg::Rect(frame.origin.x, forgineY - frame.size.height, frame.size.width, frame.size.height);
    ui::View::setFrame(frame);
}

// The stepper's hidden state is the only record of which rows are in use.
bool DataZbSettingView::rowVisible(int row) const { return !zbSpin[row]->isHidden(); }

// All rows are made visible first, since the previous type may have hidden some. A type outside 0
// to 22 keeps the former title and labels.
void DataZbSettingView::showZbLabelName(int16_t type) {
    m_nZbType = type;
    for (int k = 0; k < 4; ++k) {
        zbText[k]->setAlpha(1);
        zbSpin[k]->setHidden(false);
    }
    if (type < 0 || type > 22) return;
    const TypeTexts& texts = kTypeTexts[type];
    titleLabel->setText(texts.title);
    for (int k = 0; k < 4; ++k) {
        const bool shown = *texts.rows[k] != '\0';
        zbLabel[k]->setText(texts.rows[k]);
        if (!shown) {
            zbText[k]->setAlpha(0);
            zbSpin[k]->setHidden(true);
        }
    }
    // CR names its fourth parameter although the row offers no field for it.
    if (type == 8) zbLabel[3]->setText("移动平均(日)");
}

// Returns null when no settings list is loaded; callers must handle that.
std::shared_ptr<Zbxxmx> DataZbSettingView::definition(int16_t type) const {
    const auto& client = screen::client(eGetData);
    return client.zbxxs ? client.zbxxs->getZbmxfromZbType(type) : nullptr;
}

// Loads all four values, including those of hidden rows, which okClick later passes on as well.
// Without a record the fields show 0.
void DataZbSettingView::showZbBase() {
    const auto record = definition(m_nZbType);
    const int16_t values[4] = {record ? record->nParam1 : int16_t(0), record ? record->nParam2 : int16_t(0),
                               record ? record->nParam3 : int16_t(0), record ? record->nParam4 : int16_t(0)};
    for (int k = 0; k < 4; ++k) {
        zbText[k]->setText(std::to_string(values[k]));
        m_nParam[k] = values[k];
    }
}

void DataZbSettingView::setViewHide(bool hide) {
    ui::View::beginAnimations(hide ? "animation1" : "animation");
    ui::View::setAnimationDuration(0.3);
    ui::View::setAnimationCurve(hide ? 2 : 1);
    ui::View::setAnimationRepeatAutoreverses(false);
    ui::View::setAnimationRepeatCount(1);
    // Moves between two fixed heights, so repeated calls do not add up: with forgineY 600 and
    // changeY 520 the panel shows at 80 and hides at 600. The qualified call skips this class's
    // setFrame and so leaves viewFrame as it was.
    ui::View::setFrame(cg::Rect(viewFrame.origin.x, hide ? forgineY : forgineY - changeY, viewFrame.size.width,
                                viewFrame.size.height));
    ui::View::commitAnimations();
    // Set at once, while the slide is still running, so changeZb sees the new state immediately.
    isHide = hide;
}

// Besides returning one default, this loads the ranges of all four rows into nMax and nMin, from
// the record or as 2 to 80. Without a record it also makes the given type the current one. An
// index outside 0 to 3 returns -1, but only after these changes.
int16_t DataZbSettingView::getDefaultParamWithZbType(int16_t type, int index) {
    std::array<int16_t, 4> defaults{};
    if (const auto record = definition(type)) {
        nMax = {record->nMax1, record->nMax2, record->nMax3, record->nMax4};
        nMin = {record->nMin1, record->nMin2, record->nMin3, record->nMin4};
        defaults = {record->nDefault1, record->nDefault2, record->nDefault3, record->nDefault4};
    } else {
        nMax = {80, 80, 80, 80};
        nMin = {2, 2, 2, 2};
        m_nZbType = type;
        if (type >= 0 && type <= 22) defaults = kDefaults[type];
    }
    return index >= 0 && index <= 3 ? defaults[index] : -1;
}

// Writes the texts only; m_nParam follows when readFields runs.
void DataZbSettingView::showZbdefaultParmaWithZbType(int16_t type) {
    for (int k = 0; k < 4; ++k) zbText[k]->setText(std::to_string(getDefaultParamWithZbType(type, k)));
}

// Refreshes the cached limit from the record of the current type. Without a record it stores 0,
// which is why checkParam calls it only when a definition exists.
int16_t DataZbSettingView::getMaxWithIndex(int index) {
    if (index < 0 || index > 3) return 0;
    const auto record = definition(m_nZbType);
    nMax[index] = record ? std::array<int16_t, 4>{record->nMax1, record->nMax2, record->nMax3, record->nMax4}[index] : 0;
    return nMax[index];
}

int16_t DataZbSettingView::getMinWithIndex(int index) {
    if (index < 0 || index > 3) return 0;
    const auto record = definition(m_nZbType);
    nMin[index] = record ? std::array<int16_t, 4>{record->nMin1, record->nMin2, record->nMin3, record->nMin4}[index] : 0;
    return nMin[index];
}

// Stops at the first bad row, so the user gets one alert at a time.
bool DataZbSettingView::checkParam() {
    // The configured ranges, or the panel's own 2..80 for a type without a definition.
    if (definition(m_nZbType))
        for (int k = 0; k < 4; ++k) {
            getMaxWithIndex(k);
            getMinWithIndex(k);
        }
    else {
        nMax = {80, 80, 80, 80};
        nMin = {2, 2, 2, 2};
    }
    for (int k = 0; k < 4; ++k) {
        // Hidden rows are not checked: they often hold 0, which would fail a minimum of 2 with no
        // field to correct it in.
        if (!rowVisible(k)) continue;
        const std::string& text = zbText[k]->text();
        const int v = model::intValue(text);
        // Emptiness is tested apart from the number, so a blank field is refused even where the
        // range would admit the number read from it.
        if (!text.empty() && v >= nMin[k] && v <= nMax[k]) continue;
        const std::string message = titleLabel->text() + "中\r\"" + zbLabel[k]->text() + "\"参数\r输入非法!";
        std::string broker;
        if (auto hub = eGetData.lock()) broker = hub->brokerName();
        auto alert = ui::make<ui::AlertView>(broker, message, std::static_pointer_cast<ui::AlertViewDelegate>(self()),
                                             "确定", std::vector<std::string>{});
        // The tag carries the row, counted from 1, to clickedButtonAtIndex, which gives that field
        // the focus once the alert is answered.
        alert->setTag(k + 1);
        alert->show();
        return false;
    }
    return true;
}

void DataZbSettingView::clickedButtonAtIndex(ui::AlertView& alert, int) {
    const int row = alert.tag() - 1;
    if (row >= 0 && row < 4) zbText[row]->becomeFirstResponder();
}

// Takes a row counted from 1; 0, the value of textIndex before any editing, does nothing. Only the
// field that has the focus gives it up.
void DataZbSettingView::endEditing(int row) {
    if (row >= 1 && row <= 4 && zbText[row - 1]->isFirstResponder()) zbText[row - 1]->resignFirstResponder();
}

// Reads hidden rows too and does not check ranges, so okClick runs checkParam first.
void DataZbSettingView::readFields() {
    for (int k = 0; k < 4; ++k) m_nParam[k] = static_cast<int16_t>(model::intValue(zbText[k]->text()));
}

// Leaves without telling the delegate, so typed values are not applied; openSettings reloads the
// stored ones next time. The panel is first placed at viewFrame, and the slide to its resting
// place starts from there.
void DataZbSettingView::closeClick() {
    endEditing(textIndex);
    ui::View::setFrame(viewFrame);
    setViewHide(true);
}

// Nothing is stored yet: the defaults take effect only when the user confirms them.
void DataZbSettingView::defaultClick() {
    showZbdefaultParmaWithZbType(m_nZbType);
    readFields();
}

void DataZbSettingView::okClick() {
    for (int row = 1; row <= 4; ++row) endEditing(row);
    // Values outside a row's range (0 would divide by zero in several formulas) are refused here,
    // not only from the keyboard's button.
    if (!checkParam()) return;
    readFields();
    // If the delegate is gone the values go nowhere, but the panel still closes.
    if (auto d = theDelegate.lock())
        d->DataZbSetting(*this, m_nZbType, {m_nParam[0], m_nParam[1], m_nParam[2], m_nParam[3]});
    setViewHide(true);
}

void DataZbSettingView::OnSpinClicked(CustomSpin& spin, bool up) {
    if (auto hub = eGetData.lock(); hub && hub->tradeLoginFlag && hub->clientinfos) hub->clientinfos->jyhasoper();
    const int row = rowOf(spin);
    if (row < 0) return;
    // Starts from the text, so a number just typed is the one that is stepped. The result is held
    // within the row's range: with 2 to 80, a step up from 80 stays at 80 and a typed 200 becomes
    // 80.
    int v = model::intValue(zbText[row]->text()) + (up ? 1 : -1);
    if (v < nMin[row]) v = nMin[row];
    if (v > nMax[row]) v = nMax[row];
    zbText[row]->setText(std::to_string(v));
}

// Compares addresses, so a field and the stepper beside it give the same row; any other view gives
// -1.
int DataZbSettingView::rowOf(const ui::View& v) const {
    for (int k = 0; k < 4; ++k)
        if (zbText[k].get() == &v || zbSpin[k].get() == &v) return k;
    return -1;
}

void DataZbSettingView::onButton() {
    if (textIndex == 1) checkParam();
    endEditing(textIndex);
}

// An unknown field gives -1 + 1 = 0, which endEditing ignores.
void DataZbSettingView::didBeginEditing(ui::TextField& field) { textIndex = rowOf(field) + 1; }

bool DataZbSettingView::shouldReturn(ui::TextField& field) {
    if (field.isFirstResponder()) field.resignFirstResponder();
    return true;
}

bool DataZbSettingView::shouldChangeCharacters(ui::TextField& field, ns::Range range, const std::string& text) {
    // The cast relies on this panel being the delegate of its own KBCustomTextField rows only; a
    // plain text field must not be connected to it.
    return static_cast<KBCustomTextField&>(field).CheckEditContent(range, text, KBCustomTextField::Quantity, 0);
}

void DataZbSettingView::touchesEnded(const ui::Touches& touches, const ui::Event& event) {
    ui::View::touchesEnded(touches, event);
    // A touch that reaches the panel itself ends the editing and so takes the focus from the
    // current field.
    endEditing(textIndex);
}
