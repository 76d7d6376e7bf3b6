/*
 * Keeps a drop-down's texts, check flags and row cells in three parallel vectors, where one index
 * means the same entry in each. Pressing the button over the field opens or closes the list by
 * resizing it and reloading the table, which has rows only while it is open. Choosing a row shows
 * it inside the field through one shared cell, informs the delegate and closes the list shortly
 * after. A touch at the left of a check row goes from the cell to the box, which flips the flag
 * found by the cell's nTag, so nTag must equal the entry's position.
 */
#include "Classes/Tools/pyCheckBox.h"

#include <algorithm>

#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/foundation/RunLoop.h"

namespace {

ui::ImageRef checkBoxImage(const char* name) { return QorNSExtendedData::QorimageNamed(name); }
ui::ImageRef checkPicture(bool checked) { return checkBoxImage(checked ? "Selected.png" : "Unselected.png"); }

}  // namespace

// ---- pyCheckBoxCell ----

pyCheckBoxCell::pyCheckBoxCell(Style style, const cg::Rect& frame, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)), viewFrame(frame) {
    setFrame(frame);
    const double w = frame.size.width, h = frame.size.height;
    m_backImage = ui::make<ui::ImageView>(cg::Rect(2, 1, w - 6, h - 2));
    m_backImage->setImage(checkBoxImage("checkBtn.png"));
    m_backImage->setAlpha(0);
    contentView()->addSubview(m_backImage);
    m_checkLabel = ui::make<ui::Label>(cg::Rect(w / 6, 0, w * 5 / 6, h));
    m_checkLabel->setBackgroundColor(ui::Color::clear());
    m_checkLabel->setTextAlignment(ui::TextAlignment::Center);
    m_checkLabel->setAdjustsFontSizeToFitWidth(false);
    contentView()->addSubview(m_checkLabel);
}

// Lays the label out from viewFrame, the frame given at construction, not from the current one. At
// width 240 a check row's label starts at 40 and is 200 wide; a plain row's takes all 240.
void pyCheckBoxCell::setShowType(int32_t type) {
    nShowType = type;
    const double w = viewFrame.size.width, h = viewFrame.size.height;
    if (type != 0) {
        if (m_checkImageView) m_checkImageView->setAlpha(1);
        m_checkLabel->setFrame(cg::Rect(w / 6, 0, w * 5 / 6, h));
    } else {
        if (m_checkImageView) m_checkImageView->setAlpha(0);
        m_checkLabel->setFrame(cg::Rect(0, 0, w, h));
    }
}

// The state is stored even when there is no mark yet; setEditing draws it once the mark exists.
void pyCheckBoxCell::setChecked(bool checked) {
    if (m_checkImageView) m_checkImageView->setImage(checkPicture(checked));
    m_checked = checked;
}

void pyCheckBoxCell::setSelected(bool selected, bool animated) {
    ui::TableViewCell::setSelected(selected, animated);
    // The highlight picture belongs to plain rows; a check row keeps it transparent even when
    // selected.
    m_backImage->setAlpha(selected && nShowType == 0 ? 1 : 0);
    setBackgroundColor(ui::Color::clear());
}

void pyCheckBoxCell::setEditing(bool editing, bool animated) {
    ui::TableViewCell::setEditing(editing, animated);
    selectionStyle = 0;
    backgroundView = ui::make<ui::View>();
    m_checkLabel->setBackgroundColor(ui::Color::clear());
    textLabel()->setBackgroundColor(ui::Color::clear());
    // Made once and kept, so repeated calls do not stack up marks on the row.
    if (!m_checkImageView) {
        m_checkImageView = ui::make<ui::ImageView>(checkPicture(false));
        addSubview(m_checkImageView);
    }
    // A new mark carries the unchecked picture, so the stored state is applied again here.
    setChecked(m_checked);
    const double middle = bounds().size.height / 2;
    // Puts the mark just outside the left edge first, so that the next call can slide it in: a
    // mark 20 wide is centred at -10 and then moves to 20.5. nShowType serves as the final alpha,
    // so the mark of a plain row (0) ends invisible.
    setCheckImageViewCenter(cg::Point{-m_checkImageView->frame().size.width / 2, middle}, 0, false);
    setCheckImageViewCenter(cg::Point{kMarkX, middle}, nShowType, animated);
}

void pyCheckBoxCell::setCheckImageViewCenter(cg::Point center, double alpha, bool animated) {
    if (!m_checkImageView) return;
    if (animated) {
        // The centre and alpha set between begin and commit animate together. The commit below is
        // under the same condition, so the two calls stay paired.
        ui::View::beginAnimations("");
        ui::View::setAnimationBeginsFromCurrentState(true);
        ui::View::setAnimationCurve(0);
        ui::View::setAnimationDuration(kMarkSeconds);
    }
    m_checkImageView->setCenter(center);
    m_checkImageView->setAlpha(alpha);
    if (animated) ui::View::commitAnimations();
}

void pyCheckBoxCell::touchesEnded(const ui::Touches& touches, const ui::Event& event) {
    // Only the last position counts: in a row 240 wide the touch must end at x below 60.
    if (auto touch = ui::anyObject(touches); touch && touch->locationInView(this).x < bounds().size.width / 4) {
        // The box flips its own flag and the line below flips the cell's state, one flip each,
        // which keeps the two in step without a reload.
        if (nShowType == 1)
            if (auto box = theDelegate.lock()) box->setSelectedItem(nTag);
        setChecked(!m_checked);
    }
    // Passed on for every touch, so the base cell's own handling still runs after a toggle.
    ui::TableViewCell::touchesEnded(touches, event);
}

// ---- pyCheckBox ----

std::shared_ptr<pyCheckBox> pyCheckBox::make(const cg::Rect& frame, int32_t type, std::weak_ptr<EGetData> hub) {
    // The object is created first and filled by build afterwards, since build needs
    // shared_from_this for the targets and the table.
    std::shared_ptr<pyCheckBox> box(new pyCheckBox(frame));
    box->build(type, std::move(hub));
    return box;
}

void pyCheckBox::build(int32_t type, std::weak_ptr<EGetData> hub) {
    auto self = std::static_pointer_cast<pyCheckBox>(shared_from_this());
    eGetData = std::move(hub);
    pyCheckBoxType = type;
    // Remembers the closed size; showTableView later enlarges frame() to take in the list.
    originFrame = frame();
    fhisTableViewWidth = frame().size.width;
    historyArray.reserve(20);
    historyItem.reserve(20);
    historyCellArray.reserve(20);
    const double w = frame().size.width, h = frame().size.height;

    backImage = ui::make<ui::ImageView>(cg::Rect(0, 0, w, h));
    backImage->setImage(checkBoxImage("checkBtnBK.png"));
    backImage->setBackgroundColor(ui::Color::clear());
    addSubview(backImage);

    inputTextField = ui::make<ui::TextField>(cg::Rect(1, 1, w - 2, h - 2));
    inputTextField->contentVerticalAlignment = 0;
    inputTextField->setBackgroundColor(ui::Color::clear());
    inputTextField->adjustsFontSizeToFitWidth = true;
    // The field only displays; it is not typed into.
    inputTextField->setEnabled(false);
    inputTextField->addTarget(ns::Action::method(self, "inputFieldValueChanged:", &pyCheckBox::inputFieldValueChanged),
                              ui::EditingChanged);
    addSubview(inputTextField);

    // Added after the field and just as large, so it lies on top and takes the presses, even when
    // a chosen row is shown inside the field.
    actionButton = ui::Button::withType(ui::Button::Type::Custom);
    actionButton->setFrame(cg::Rect(0, 0, w, h));
    actionButton->setBackgroundColor(ui::Color::clear());
    actionButton->setBackgroundImage(checkBoxImage("checkBtn.png"));
    actionButton->addTarget(ns::Action::method(self, "actionBtnPress", &pyCheckBox::actionBtnPress), ui::TouchUpInside);
    addSubview(actionButton);

    // Starts right below the field with no height; showTableView keeps this y and gives it its
    // height.
    historyTableView = ui::make<ui::TableView>(cg::Rect(0, h, w, 0));
    historyTableView->dataSource = self;
    historyTableView->setDelegate(self);
    historyTableView->bounces = false;
    historyTableView->setBackgroundColor(ui::Color::clear());
    historyTableView->separatorColor = ui::Color::gray();
    addSubview(historyTableView);

    // Needs both historyTableView and backImage, so it has to follow their creation.
    hiddenTableView();
    nSelectedIndex = -1;
    nSetItemIndex = -1;
    nIndexCell = 0;
}

void pyCheckBox::setFrame2(const cg::Rect& frame) {
    setFrame(frame);
    // Kept in step with the new frame because setCheckWithIndex takes the height of the field's
    // cell from it.
    originFrame = frame;
    hiddenTableView();
}

// Makes the cell for one entry; tag must be the entry's index, as the cell sends it back when its
// check is toggled. A set height below 30 is raised to kRowHeight: 20 gives 30, 45 stays 45. The
// cell refers to the box weakly, since the box owns the cell and strong references both ways would
// keep both alive.
std::shared_ptr<pyCheckBoxCell> pyCheckBox::prepareRow(int32_t tag) {
    auto cell = std::make_shared<pyCheckBoxCell>(ui::TableViewCell::Style::Default,
                                                 cg::Rect(0, 0, fhisTableViewWidth, std::max(fSetItemHeight, kRowHeight)),
                                                 pyCheckBoxCell::kIdentifier);
    cell->setShowType(pyCheckBoxType);
    cell->nTag = tag;
    cell->textLabel()->setFont(tableViewTextFont);
    cell->m_checkLabel->setFont(tableViewTextFont);
    cell->theDelegate = std::static_pointer_cast<pyCheckBox>(shared_from_this());
    return cell;
}

// The new index is the count before the push: with two entries it returns 2, and nIndexCell, which
// follows the count, gives the cell the same tag. The table is not reloaded here; showTableView
// does that on opening.
int64_t pyCheckBox::addHistory(const std::string& text) {
    if (text.empty()) return -1;
    const int64_t index = getItemsCount();
    historyArray.push_back(text);
    historyItem.emplace_back("0");
    historyCellArray.push_back(prepareRow(nIndexCell));
    ++nIndexCell;
    return index;
}

int64_t pyCheckBox::insertHistory(int64_t index, const std::string& text) {
    if (!valid(index)) return -1;
    historyArray.insert(historyArray.begin() + index, text);
    // Every entry from index on moves down by one, so all cells are rebuilt with fresh tags. The
    // new cells start unchecked and get their state back from historyItem in cellForRow.
    historyCellArray.clear();
    for (size_t i = 0; i < historyArray.size(); ++i) historyCellArray.push_back(prepareRow(static_cast<int32_t>(i)));
    historyItem.insert(historyItem.begin() + index, "0");
    ++nIndexCell;
    return index;
}

bool pyCheckBox::deleteObjectAt(int64_t index) {
    if (!valid(index)) return false;
    historyArray.erase(historyArray.begin() + index);
    historyItem.erase(historyItem.begin() + index);
    historyCellArray.erase(historyCellArray.begin() + index);
    // Closes the gap in the tags: deleting index 1 of four leaves tags 0, 2, 3, which become 0, 1,
    // 2. Without this a toggle would flip a different entry's flag.
    for (size_t i = 0; i < historyCellArray.size(); ++i) historyCellArray[i]->nTag = static_cast<int32_t>(i);
    // Keeps the next tag given by addHistory equal to the index of the entry it adds.
    --nIndexCell;
    return true;
}

void pyCheckBox::resetpyCheckBox() {
    historyArray.clear();
    historyItem.clear();
    historyCellArray.clear();
    nIndexCell = 0;
    // Comes after the clearing, so the reload inside it no longer meets old entries.
    hiddenTableView();
}

int32_t pyCheckBox::nIndexWithString(const std::string& text, int32_t start) const {
    if (text.empty() || !valid(start)) return -1;
    // The search covers the whole list and start is compared only afterwards: for {"a", "b", "a"}
    // with start 1, "a" is found at 0 and the result is -1.
    auto it = std::find(historyArray.begin(), historyArray.end(), text);
    if (it == historyArray.end()) return -1;
    const auto found = static_cast<int32_t>(it - historyArray.begin());
    return found < start ? -1 : found;
}

bool pyCheckBox::SelectString(const std::string& text, int64_t start) {
    // The range is tested in 64 bits before the cast below; otherwise 4294967296 would shrink to 0
    // and pass as a valid start.
    if (!valid(start)) return false;
    const int32_t found = nIndexWithString(text, static_cast<int32_t>(start));
    if (found < 0) return false;
    // The selection is set without a call to the delegate, which hears of row touches and of
    // setCheckWithIndex.
    nSelectedIndex = found;
    inputTextField->setText(historyArray[static_cast<size_t>(found)]);
    hiddenTableView();
    return true;
}

bool pyCheckBox::setCurSelectedIndex(int64_t index) {
    if (!valid(index)) return false;
    nSelectedIndex = index;
    inputTextField->setText("");
    hiddenTableView();
    return true;
}

std::optional<std::string> pyCheckBox::getLBText(int32_t index) const {
    if (!valid(index)) return std::nullopt;
    return historyArray[static_cast<size_t>(index)];
}

// The table takes the full width at once, while cells made later take one less and the next
// opening two less again: 200 gives 200, 199 and 197.
bool pyCheckBox::setDroppedWidth(int32_t width) {
    fhisTableViewWidth = width - 1;
    cg::Rect f = historyTableView->frame();
    f.size.width = width;
    historyTableView->setFrame(f);
    updatedata();
    return true;
}

// The index only has to name an existing entry; the height is a single value shared by the whole
// list.
bool pyCheckBox::setItemHeightWithIndex(int64_t index, int32_t height) {
    if (!valid(index)) return false;
    fSetItemHeight = height;
    updatedata();
    return true;
}

bool pyCheckBox::setFont(const std::string&, double) {
    tableViewTextFont = ui::Font::systemFont(ui::Font::systemFontSize());
    // The field's cell is not a table row, so the reload below does not reach it and its fonts are
    // set by hand.
    if (showcell) {
        showcell->textLabel()->setFont(tableViewTextFont);
        showcell->m_checkLabel->setFont(tableViewTextFont);
    }
    updatedata();
    return true;
}

void pyCheckBox::showInField(const std::shared_ptr<pyCheckBoxCell>& cell, bool checked, const std::string& text) {
    cell->setChecked(checked);
    cell->m_checkLabel->setText(text);
    const double fieldHeight = inputTextField->frame().size.height;
    // Made once and reused for later choices. A field 38 high gives a square of 28 with 5 points
    // free above and below.
    if (!pI) {
        pI = ui::make<ui::ImageView>(cg::Rect(0, 5, fieldHeight - 10, fieldHeight - 10));
        pI->setBackgroundColor(ui::Color::clear());
    }
    pI->setImage(checkPicture(cell->m_checked));
    // The cell goes in before pI, so the mark lies over the cell and not under it.
    inputTextField->addSubview(cell);
    inputTextField->addSubview(pI);
    // The mark is made for both types and is merely transparent in a plain list.
    pI->setAlpha(pyCheckBoxType == Check ? 1 : 0);
}

int32_t pyCheckBox::setCheckWithIndex(int64_t index, int32_t check) {
    if (index < 0 || index >= static_cast<int64_t>(historyItem.size())) return 0;
    // Also empties the field and closes the list; the chosen text comes back as the cell that
    // showInField places in the field.
    setCurSelectedIndex(index);
    // The delegate is called before the flag is written, so reading historyItem there still gives
    // the old value.
    if (auto d = theDelegate.lock()) d->selectedCheckBoxIndex(*this, index);
    // Any nonzero check is stored as "1", so 5 and 1 have the same effect.
    historyItem[static_cast<size_t>(index)].assign(1, check ? '1' : '0');
    updatedata();
    // This cell is shared with didSelectRow and made by whichever runs first, which fixes its size
    // and text colour: the configured colour here, black there.
    if (!showcell) {
        showcell = std::make_shared<pyCheckBoxCell>(ui::TableViewCell::Style::Default,
                                                    cg::Rect(0, 0, frame().size.width, originFrame.size.height),
                                                    pyCheckBoxCell::kIdentifier);
        showcell->setShowType(pyCheckBoxType);
        const ui::Color text = screen::color(eGetData, &tagEMBCLRCFG::HQ_GRAPHCOLOR);
        for (const auto& label : {showcell->textLabel(), showcell->m_checkLabel}) {
            label->setTextColor(text);
            label->setBackgroundColor(ui::Color::clear());
            label->setAdjustsFontSizeToFitWidth(true);
            label->setFont(ui::Font::systemFont(ui::Font::systemFontSize()));
        }
    }
    showInField(showcell, check != 0, historyArray[static_cast<size_t>(index)]);
    return 1;
}

void pyCheckBox::setSelectedItem(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= historyItem.size()) return;
    std::string& flag = historyItem[static_cast<size_t>(index)];
    // Anything other than "1" counts as unchecked and becomes "1". No reload follows, since the
    // touched cell changes its own mark.
    flag.assign(1, flag == "1" ? '0' : '1');
    if (auto d = theDelegate.lock()) d->selectedCheckBoxItems(historyItem);
}

void pyCheckBox::updatedata() { historyTableView->reloadData(); }

// Changes only the heights, and gives the list and the picture behind it the same one.
void pyCheckBox::placeList(double height) {
    const cg::Rect list = historyTableView->frame();
    historyTableView->setFrame(cg::Rect(list.origin.x, list.origin.y, list.size.width, height));
    const cg::Rect back = backImage->frame();
    backImage->setFrame(cg::Rect(back.origin.x, back.origin.y, back.size.width, height));
}

void pyCheckBox::showTableView() {
    btnActionType = Close;
    // Set before updatedata, because numberOfRows reports no rows while this is false.
    bShowHistoryTable = true;
    const double top = historyTableView->frame().origin.y;
    const double height = rowHeight() * static_cast<double>(historyArray.size());
    // For a box 40 high with three entries of 30 the list starts at 40 and is 90 high, and the
    // whole view becomes 40 + 90 + 2 = 132.
    const cg::Rect list(1, top, fhisTableViewWidth - 2, height);
    historyTableView->setFrame(list);
    backImage->setFrame(list);
    const cg::Rect f = frame();
    // The view has to grow with its list because UIKit does not deliver touches that fall outside
    // a parent's bounds to its subviews.
    ui::View::setFrame(cg::Rect(f.origin.x, f.origin.y, f.size.width, top + height + 2));
    updatedata();
}

void pyCheckBox::hiddenTableView() {
    btnActionType = Open;
    // Cleared before the reload in updatedata, so the table drops its rows.
    bShowHistoryTable = false;
    placeList(0);
    updatedata();
}

// With text in the field the next press clears it; with an empty field the next press opens the
// list.
void pyCheckBox::inputFieldValueChanged() { btnActionType = inputTextField->text().empty() ? Open : ClearField; }

// showTableView and hiddenTableView each set the action for the following press, so presses
// alternate between opening and closing.
void pyCheckBox::actionBtnPress() {
    switch (btnActionType) {
        case ClearField: inputTextField->setText(""); break;
        case Open: showTableView(); break;
        case Close: hiddenTableView(); break;
        default: break;
    }
}

int pyCheckBox::numberOfRows(ui::TableView&, int) {
    return bShowHistoryTable ? static_cast<int>(historyArray.size()) : 0;
}

// Hands out the cells kept in historyCellArray, one per entry, and does not reuse cells through
// the table.
ui::TableViewCellRef pyCheckBox::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    const auto row = static_cast<size_t>(path.row);
    // A negative row turns into a huge value in the cast above and is caught here too, with a
    // blank cell as the answer.
    if (row >= historyCellArray.size()) return ui::make<ui::TableViewCell>();
    auto cell = historyCellArray[row];
    for (const auto& label : {cell->textLabel(), cell->m_checkLabel}) {
        label->setTextColor(ui::Color::white());
        label->setFont(ui::Font::systemFont(ui::Font::systemFontSize()));
        label->setAdjustsFontSizeToFitWidth(true);
    }
    cell->m_checkLabel->setText(historyArray[row]);
    // The stored flag decides, so a cell rebuilt by insertHistory shows the right state again.
    cell->setChecked(historyItem[row] == "1");
    // Reloading a table clears its selection, so the chosen row is selected anew each time its
    // cell is asked for.
    if (static_cast<int64_t>(row) == nSelectedIndex) {
        table.selectRow(path, false, ui::TableView::ScrollPosition::None);
        cell->setSelected(true, false);
    }
    return cell;
}

void pyCheckBox::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    const auto row = static_cast<size_t>(path.row);
    if (row >= historyArray.size()) return;
    nSelectedIndex = path.row;
    if (!showcell) {
        showcell = std::make_shared<pyCheckBoxCell>(ui::TableViewCell::Style::Default,
                                                    cg::Rect(0, 0, fhisTableViewWidth, inputTextField->frame().size.height),
                                                    pyCheckBoxCell::kIdentifier);
        showcell->setShowType(pyCheckBoxType);
        for (const auto& label : {showcell->textLabel(), showcell->m_checkLabel}) {
            label->setFont(tableViewTextFont);
            label->setTextColor(ui::Color::black());
        }
    }
    // Takes the state from the row's cell, which touchesEnded keeps equal to the stored flag.
    showInField(showcell, historyCellArray[row]->m_checked, historyArray[row]);
    // Called once the selection and the field are up to date, so getCurSelectedIndex already gives
    // the new row to the delegate.
    if (auto d = theDelegate.lock()) d->selectedCheckBoxIndex(*this, path.row);
    auto self = std::static_pointer_cast<pyCheckBox>(shared_from_this());
    // Closing reloads the table, so it is left to the run loop 0.1 seconds later and does not
    // happen inside the table's own callback.
    ns::RunLoop::main().performAfter(kCloseDelay, ns::Action::method(self, "hiddenTableView", &pyCheckBox::hiddenTableView));
}
