/*
 * Draws a form as a grouped table from the rows its subclass lists. buildRows adds the backdrop,
 * the optional title bar and the table; reload then asks formRows for the list and keeps it in
 * m_rows, which the table callbacks index by row number. Drawing a cell attaches the row's
 * controls and runs its drawn callback, and a tap runs its tapped callback. The first button row
 * drawn after a reload also resizes the table and the backdrop to the rows.
 */
#include "Classes/Trade/Secondary/RowForm.h"

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/GdInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/uikit/Font.h"

RowForm::RowForm(const cg::Rect& frame, double leftBlank, double width, Geometry geometry)
    : TradeForm(frame), m_left(leftBlank), m_width(width), m_geometry(geometry) {}

const ClientInfo& RowForm::client() const { return screen::client(eGetData); }
int16_t RowForm::broker() const { return client().m_nQsbs; }

std::vector<std::shared_ptr<GdmxInfo>> RowForm::shareholders() const {
    const ClientInfo& ci = client();
    if (!ci.gdinfos || !ci.gdinfos->gddms) return {};
    return *ci.gdinfos->gddms;
}

std::vector<std::string> RowForm::shareholderRows() const {
    std::vector<std::string> rows;
    // A null account becomes a blank row instead of being skipped, so a picker row number stays
    // the account's index in shareholders().
    for (const auto& gd : shareholders()) rows.push_back(gd ? gd->GetGdDescribe() : std::string());
    return rows;
}

void RowForm::inputAccount(const GdmxInfo& account) const {
    auto hub = eGetData.lock();
    // Without a hub or its saved input nothing is written, and the caller is not told.
    if (!hub || !hub->inputSave) return;
    hub->inputSave->gddm = account.gddm;
    hub->inputSave->accoutType = int16_t(account.wttype);
}

// Reaches the virtual formRows through reload, so the subclass must be constructed and its
// controls made before this runs.
void RowForm::buildRows(bool titleflag, const std::string& title) {
    addBackdrop(true);
    if (titleflag) addTitleBar(title);
    myTableView = addRowTable(rowsTop(titleflag), ui::TableView::Style::Grouped);
    reload();
}

void RowForm::reload() {
    // The list is replaced before reloadData because the table callbacks read m_rows by index.
    m_rows = formRows();
    m_bfirstflag = true;
    if (myTableView) myTableView->reloadData();
}

int RowForm::numberOfRows(ui::TableView&, int) {
    int n = 0;
    for (const Row& r : m_rows)
        if (!r.buttons || m_bButtonshowflag) ++n;
    return n;
}

std::string RowForm::captionOf(int row) const {
    return row >= 0 && size_t(row) < m_rows.size() ? m_rows[size_t(row)].caption : std::string();
}

std::shared_ptr<ui::Label> RowForm::valueLabel(ui::Color colour, double fontSize, double width) {
    auto l = ui::make<ui::Label>(cg::Rect(m_left, 1, width > 0 ? width : m_width, 40));
    l->setTextAlignment(ui::TextAlignment::Left);
    l->setTextColor(colour);
    l->setBackgroundColor(ui::Color::clear());
    l->setFont(ui::Font::systemFont(fontSize));
    return l;
}

ui::TableViewCellRef RowForm::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    const size_t at = static_cast<size_t>(path.row);
    auto cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, "row" + std::to_string(at));
    cell->selectionStyle = 0;
    cell->setBackgroundColor(ui::Color::clear());
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Left);
    if (at >= m_rows.size()) return cell;
    const Row& row = m_rows[at];
    cell->textLabel()->setText(row.caption);
    for (const auto& control : row.controls) cell->contentView()->addSubview(control);
    if (row.drawn) row.drawn();
    if (!row.buttons) return cell;
    // shared_from_this needs the form to be owned by a shared_ptr already.
    auto self = std::static_pointer_cast<TradeForm>(shared_from_this());
    // On a table 320 wide the centre is 160: the confirm button spans 32 to 128 and the cancel
    // button 192 to 288.
    const double centre = table.frame().width() / 2, y = m_geometry.buttonY, h = m_geometry.buttonHeight;
    auto done = popup::pictureButton("确 定", cg::Rect(centre - 32 - kButtonWidth, y, kButtonWidth, h), kDoneTag);
    done->addTarget(ns::Action::method(self, "doneButtonClick", &TradeForm::doneButtonClick), ui::TouchUpInside);
    setConfirmButton(done);
    auto cancel = popup::pictureButton("取 消", cg::Rect(centre + 32, y, kButtonWidth, h), kCancelTag);
    cancel->addTarget(ns::Action::method(self, "cancelButtonClick", &TradeForm::cancelButtonClick), ui::TouchUpInside);
    cell->contentView()->addSubview(done);
    cell->contentView()->addSubview(cancel);
    if (m_bfirstflag) {
        m_bfirstflag = false;
        // The backdrop and the table end below the last row (20 points less before system 7).
        auto hub = eGetData.lock();
        // A missing hub or a version of 0 takes the 40. With the default row height of 43, seven
        // rows give 301 + 40 = 341, or 321 with the smaller margin.
        const double extra = hub && hub->fiosversion > 0 && hub->fiosversion < 7 ? 20 : 40;
        const cg::Rect t = myTableView->frame();
        const cg::Rect fitted(t.origin.x, t.origin.y, t.width(), m_geometry.rowHeight * numberOfRows(table, 0) + extra);
        if (ui::View* back = viewWithTag(kBackdropTag)) back->setFrame(fitted);
        myTableView->setFrame(fitted);
    }
    return cell;
}

void RowForm::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    jyhasoper();
    table.deselectRow(path, false);
    const size_t at = static_cast<size_t>(path.row);
    if (path.row >= 0 && at < m_rows.size() && m_rows[at].tapped) m_rows[at].tapped();
}
