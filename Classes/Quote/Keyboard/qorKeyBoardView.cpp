/*
 * Lays out two pages of buttons over the same area plus a table of shortcut rows, all built once
 * by initKeyBoard; changing page afterwards only changes alpha and state. A button tap reaches
 * clickBtn, which looks the button up in the map of the current page, and a table tap reaches
 * didSelectRow. Both end in theDelegate, which is held weakly and is not set by make: until the
 * owner sets it, page switching is all that responds. Key names tie the parts together, as they
 * serve as captions, map keys and the values clickBtn branches on.
 */
#include "Classes/Quote/Keyboard/qorKeyBoardView.h"

#include "Classes/Tools/QorNSExtendedData.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Label.h"

namespace {

// A key's title and background images; an empty title means the picture carries the caption.
struct KeyLook {
    const char* name;
    const char* normal;
    const char* pressed;
    double fontSize;
};

// The keys drawn as pictures, per page (0 numbers, 1 letters).
const KeyLook kPictureKeys[] = {
    {"删", "del.png", "delp.png", 0},     {"退", "cancel.png", "cancelp.png", 0},
    {"字母", "char.png", "charp.png", 0},
};
const KeyLook kLetterPictureKeys[] = {
    {"删", "del1.png", "delp1.png", 0},   {"退", "cancel1.png", "cancelp1.png", 0},
    {"数字", "num.png", "nump.png", 0},
};

// Null means the key is drawn with a text title instead. The result points into a static table, so
// it stays valid. Delete and back appear in both tables because their pictures differ by page.
const KeyLook* pictureKey(const std::string& name, int page) {
    const auto& table = page == 0 ? kPictureKeys : kLetterPictureKeys;
    for (const KeyLook& k : table)
        if (name == k.name) return &k;
    return nullptr;
}

// Shortcut rows that are keys of their own rather than code prefixes.
struct Shortcut {
    // Must equal the text in shortcutRows exactly: a row not found here is typed into the field as
    // a code prefix.
    const char* row;
    int16_t key;      // DidSelectKey code, or -1
    int32_t exchange; // selectDomainFromQH index, or -1
};
constexpr Shortcut kShortcuts[] = {
    {"上证", qorKeyBoardView::ShanghaiIndex, -1}, {"IF300", qorKeyBoardView::IF300, -1},
    {"HSI", qorKeyBoardView::HSI, -1},            {"GEM", qorKeyBoardView::GEM, -1},
    {"中金", -1, 0}, {"上期", -1, 1}, {"郑商", -1, 2}, {"大商", -1, 3},
};

}  // namespace

// Each name becomes a map key in initKeyBoard, so names within one page must differ; a repeated
// one would replace the earlier button in the map, and that button's taps would then find no name.
const std::array<const char*, qorKeyBoardView::kRows * qorKeyBoardView::kColumns> qorKeyBoardView::kNumberNames{
    "", "1", "2", "3", "", "4", "5", "6", "", "7", "8", "9", "", "0", ".", "删", "", "退", "字母", "确定",
};
const std::array<const char*, qorKeyBoardView::kLetterRows * qorKeyBoardView::kLetterColumns>
    qorKeyBoardView::kLetterNames{
        "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",  "N",  "O",
        "P", "Q", "R", "S", "T", "U", "V", "W", "X", "删", "Y", "Z", "退", "数字", "确定",
    };

// The groups keep a fixed order whatever the flags; all three together give 6 + 2 + 5 = 13 rows,
// and none gives an empty table.
std::vector<std::string> qorKeyBoardView::shortcutRows(bool showAB, bool showGG, bool showQH) {
    std::vector<std::string> rows;
    if (showAB) rows.insert(rows.end(), {"上证", "600", "601", "000", "002", "300"});
    if (showGG) rows.insert(rows.end(), {"HSI", "GEM"});
    if (showQH) rows.insert(rows.end(), {"IF300", "中金", "上期", "郑商", "大商"});
    return rows;
}

// The rows are stored before initKeyBoard attaches the table that reads them. The building happens
// here and not in the constructor because it calls shared_from_this, which needs an existing
// shared owner.
std::shared_ptr<qorKeyBoardView> qorKeyBoardView::make(const cg::Rect& frame, bool showAB, bool showGG, bool showQH,
                                                       std::weak_ptr<EGetData> hub) {
    auto self = ui::make<qorKeyBoardView>(frame);
    self->eGetData = std::move(hub);
    self->menulist = shortcutRows(showAB, showGG, showQH);
    self->initKeyBoard();
    return self;
}

std::shared_ptr<ui::Button> qorKeyBoardView::key(const std::string& name, const cg::Rect& frame, int page) {
    auto b = ui::Button::withType(ui::Button::Type::Custom);
    b->setFrame(frame);
    if (const KeyLook* look = pictureKey(name, page)) {
        b->setBackgroundImage(QorNSExtendedData::QorimageNamed(look->normal), ui::StateNormal);
        b->setBackgroundImage(QorNSExtendedData::QorimageNamed(look->pressed), ui::StateHighlighted);
    } else {
        // Letter-page titles are all 20 points, confirm included; on the number page confirm gets
        // 22 and the digits and "." get 25.
        const double size = page == 1 ? 20 : name == "确定" ? 22 : 25;
        b->setTitle(name);
        b->titleLabel()->setFont(ui::Font::systemFont(size));
        b->setTitleColor(ui::Color::black(), ui::StateNormal);
        b->setTitleColor(ui::Color::black(), ui::StateHighlighted);
        b->setBackgroundImage(QorNSExtendedData::QorimageNamed("tabbtn_normal.png"), ui::StateNormal);
        b->setBackgroundImage(QorNSExtendedData::QorimageNamed("tabbtn_pressed.png"), ui::StateHighlighted);
    }
    // Both captures are weak: the button keeps this action, so a strong pointer to the button or
    // to the keyboard that holds it would form a cycle and neither would be freed.
    std::weak_ptr<qorKeyBoardView> weak = std::static_pointer_cast<qorKeyBoardView>(shared_from_this());
    std::weak_ptr<ui::Button> sender = b;
    b->addTarget(ns::Action("clickBtn:", [weak, sender](const ns::Value&) {
                     auto self = weak.lock();
                     auto button = sender.lock();
                     if (self && button) self->clickBtn(*button);
                 }),
                 ui::TouchUpInside);
    // Letter keys start hidden, matching the initial state of 0.
    b->setAlpha(page == 0 ? 1 : 0);
    addSubview(b);
    return b;
}

void qorKeyBoardView::initKeyBoard() {
    const double W = viewFrame.width(), H = viewFrame.height();
    // A size already above zero is kept, otherwise it comes from the frame. With a width of 300 a
    // number key is 300 / 4 - 7 = 68 wide and columns step by 73, starting at 6, 79, 152 and 225,
    // so the last one ends at 293, inside the frame.
    if (numberKeyWidth <= 0) numberKeyWidth = W / kColumns - 7;
    if (numberKeyHeight <= 0) numberKeyHeight = H / kRows - 7;
    if (characterKeyWidth <= 0) characterKeyWidth = W / kLetterColumns - 7;
    if (characterKeyHeight <= 0) characterKeyHeight = H / kLetterRows - 7;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            numberKeyFrames[r][c] = cg::Rect(c * (numberKeyWidth + 5) + 6, r * (numberKeyHeight + 5) + 5,
                                             numberKeyWidth, numberKeyHeight);
    for (int r = 0; r < kLetterRows; ++r)
        for (int c = 0; c < kLetterColumns; ++c)
            characterKeyFrames[r][c] = cg::Rect(c * (characterKeyWidth + 5) + 6, r * (characterKeyHeight + 5) + 5,
                                                characterKeyWidth, characterKeyHeight);

    for (int r = 0; r < kRows; ++r)
        for (int c = 1; c < kColumns; ++c) {
            // Row 3, column 3 reads entry 3 * 4 + 3 = 15, the delete key.
            const std::string name = kNumberNames[r * kColumns + c];
            numberKeyBaordDic[name] = key(name, numberKeyFrames[r][c], 0);
        }
    for (int i = 0; i < kLetterRows * kLetterColumns; ++i) {
        const std::string name = kLetterNames[i];
        // Entry 24, the delete key, lands in row 24 / 5 = 4, column 24 % 5 = 4.
        characterKeyBoardDic[name] = key(name, characterKeyFrames[i / kLetterColumns][i % kLetterColumns], 1);
    }

    // Fills the column that the number keys leave free; its height of H - 10 is what heightForRow
    // divides into six rows.
    myKeytable = ui::make<ui::TableView>(cg::Rect(6, 5, numberKeyWidth - 2, H - 10));
    myKeytable->setBackgroundColor(ui::Color::clear());
    myKeytable->separatorColor = ui::Color::gray();
    myKeytable->showsVerticalScrollIndicator = false;
    myKeytable->showsHorizontalScrollIndicator = false;
    myKeytable->pagingEnabled = true;
    myKeytable->setTableFooterView(ui::make<ui::View>(cg::Rect()));
    if (ui::Device::current().systemVersionNumber() >= 7) myKeytable->separatorInset = ui::EdgeInsets{};
    auto self = std::static_pointer_cast<qorKeyBoardView>(shared_from_this());
    // These pointers share ownership with the keyboard while pointing at its base interfaces, so
    // no second, independent owner count is created for the same object.
    myKeytable->dataSource = std::shared_ptr<ui::TableViewDataSource>(self, self.get());
    myKeytable->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, self.get()));
    addSubview(myKeytable);
}

// Needs the views from initKeyBoard. State and alpha must change together, since clickBtn picks
// its map, and the type it reports, from state.
void qorKeyBoardView::showPage(uint8_t page) {
    state = page;
    for (auto& [name, b] : characterKeyBoardDic) b->setAlpha(page == 1 ? 1 : 0);
    for (auto& [name, b] : numberKeyBaordDic) b->setAlpha(page == 0 ? 1 : 0);
    myKeytable->setAlpha(page == 0 ? 1 : 0);
}

void qorKeyBoardView::clickBtn(const ui::Button& sender) {
    if (state > 1) return;
    const auto& keys = state == 0 ? numberKeyBaordDic : characterKeyBoardDic;
    std::string name;
    // The maps are keyed by name, so the button is found by comparing addresses. One belonging to
    // the other page finds no name and is ignored.
    for (const auto& [n, b] : keys)
        if (b.get() == &sender) name = n;
    if (name.empty()) return;
    auto d = theDelegate.lock();
    if (name == "确定") {
        if (d) d->DidSelectKey(Confirm, *this);
    } else if (name == "退") {
        if (d) d->DidSelectKey(Back, *this);
    } else if (name == "删") {
        if (d) d->DeleteWithKeyType(state);
    } else if (name == "字母") {
        showPage(1);
    } else if (name == "数字") {
        showPage(0);
    } else if (d) {
        d->ShowKeyValue(name, state);
    }
}

void qorKeyBoardView::isHideKeyBoard(bool hide) {
    ui::View::beginAnimations(hide ? "animation1" : "animation");
    cg::Rect f = frame();
    // The shift is relative to the present position, so calls must alternate between hiding and
    // showing; two hides in a row would leave the keyboard two heights down.
    f.origin.y += hide ? viewFrame.height() : -viewFrame.height();
    setFrame(f);
    ui::View::commitAnimations();
    // A hidden keyboard reads IsHide NO, as the pop-over has always read it.
    IsHide = !hide;
}

ui::TableViewCellRef qorKeyBoardView::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCell("kCellIdentifier");
    const double h = heightForRow(table, path).value_or(0);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "kCellIdentifier");
        // The label is made once per cell and found again by its tag when the cell is reused. It
        // is one point shorter than the row.
        auto label = ui::make<ui::Label>(cg::Rect(1, 0, table.frame().width() - 2, h - 1));
        label->setTag(1);
        label->setBackgroundColor(ui::Color::clear());
        label->setTextColor(ui::Color::black());
        label->setTextAlignment(ui::TextAlignment::Center);
        cell->contentView()->addSubview(label);
    }
    cell->selectionStyle = 1;
    // An index outside the rows sets an empty text, so a reused cell does not keep its former
    // caption.
    if (auto* label = dynamic_cast<ui::Label*>(cell->contentView()->viewWithTag(1)))
        label->setText(path.row >= 0 && path.row < static_cast<int>(menulist.size()) ? menulist[path.row] : "");
    return cell;
}

std::optional<double> qorKeyBoardView::heightForRow(ui::TableView&, const ui::IndexPath&) {
    // Six rows fill the table exactly: a keyboard 250 high gives (250 - 10) / 6 = 40 per row.
    return (viewFrame.height() - 10) / 6;
}

void qorKeyBoardView::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    if (path.row < 0 || path.row >= static_cast<int>(menulist.size())) return;
    const std::string row = menulist[path.row];
    auto d = theDelegate.lock();
    const Shortcut* shortcut = nullptr;
    for (const Shortcut& s : kShortcuts)
        if (row == s.row) shortcut = &s;
    if (d) {
        // "600" has no shortcut entry and is typed as number-page text, "HSI" goes out as key 12,
        // and "中金", whose key is -1, goes out as exchange 0.
        if (!shortcut) d->ShowKeyValue(row, 0);
        else if (shortcut->key >= 0) d->DidSelectKey(shortcut->key, *this);
        else d->selectDomainFromQH(shortcut->exchange);
    }
    table.reloadData();
}
