/*
 * Edits the site choice, the quote refresh, the lock span and the saved accounts in one table,
 * with the hub and its client data as the store behind the controls. Rows are filled from that
 * store when the table asks for them. Switches are written to the cache at once; sliders change
 * the values in memory and are written when the page closes, with two change flags telling
 * viewDidDisappear what is still unsaved. A tap on a site row opens a sheet whose picker reads its
 * rows from this page, and the picked index takes effect in OnActionOk.
 */
#include "Classes/Shell/Settings/CoParmaViewController.h"

#include <cstdio>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/LoginInfo.h"
#include "Classes/Model/Params.h"
#include "Classes/Model/TradeSite.h"
#include "Classes/Model/localCache.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Quote/Lists/DataVADComponent.h"
#include "Classes/Views/Popups/PopupKit.h"

namespace {

constexpr const char* kHeaders[4] = {"    主站设置", "    行情设置", "    缓存设置", "    交易设置"};
constexpr int kRowsPerSection[4] = {3, 2, 1, 1};
// Index into kRows of each section's first name; the row is added to it. Section 1, row 1 reads 3
// + 1 = 4. The last two sections are not in the order of the names: section 2 reads index 7 and
// section 3 index 6, so a new name in kRows means checking these offsets.
constexpr int kFirstName[4] = {0, 3, 7, 6};

// A control of a cell's content view by tag.
template <class T>
T* control(ui::TableViewCell& cell, int tag) {
    // The cast is unchecked: the caller must name the type that makeCell gave to this tag.
    return static_cast<T*>(cell.contentView()->viewWithTag(tag));
}

// Like control, but shares ownership, so the page can hold on to a label or slider between
// callbacks.
template <class T>
std::shared_ptr<T> controlRef(ui::TableViewCell& cell, int tag) {
    return std::static_pointer_cast<T>(cell.contentView()->viewWithTagRef(tag));
}

std::string siteName(const std::shared_ptr<TradeSite>& site) { return site ? site->sname.value_or("") : ""; }

}  // namespace

CoParmaViewController::CoParmaViewController(int32_t style, std::weak_ptr<EGetData> hub)
    : SystemSubPage(style, std::move(hub)) {
    // The hub parameter was moved into the base and is empty by now, so the hub has to be reached
    // through eGetData. Without a hub or client data the members keep their default values.
    auto h = eGetData.lock();
    if (!h || !h->clientinfos) return;
    const auto& client = *h->clientinfos;
    if (client.hqParams) {
        bSwitch1 = client.hqParams->bautorefreshhq;
        fRefreshTime = static_cast<float>(client.hqParams->nhqrefreshspan);
    }
    if (client.jyParams) lockspan = static_cast<float>(client.jyParams->nlockscreenspan);
}

void CoParmaViewController::viewDidLoad() {
    SystemSubPage::viewDidLoad();
    tableView()->rowHeight = 40;
}

int CoParmaViewController::numberOfSections(ui::TableView&) {
    auto hub = eGetData.lock();
    if (!hub) return 0;
    // The trade section comes last, so leaving it out before a trade login does not shift the
    // numbers of the other sections.
    return hub->tradeLoginFlag ? 4 : 3;
}

int CoParmaViewController::numberOfRows(ui::TableView&, int section) {
    // Answers for the trade section as well, whether or not it is shown; numberOfSections alone
    // decides that.
    return section >= 0 && section < 4 && !eGetData.expired() ? kRowsPerSection[section] : 0;
}

ui::ViewRef CoParmaViewController::viewForHeader(ui::TableView&, int section) {
    return headerLabel(section >= 0 && section < 4 ? kHeaders[section] : "", section == 0 ? 30 : 18,
                       ui::TextAlignment::Left);
}

// Builds a cell with the controls of every kind of row, the special ones hidden by an alpha of 0.
// cellForRow can then turn a reused cell into any row of its section by showing what that row
// needs. A control added here must also go into the list of tags that cellForRow hides, or it
// stays visible after reuse.
ui::TableViewCellRef CoParmaViewController::makeCell(const std::string& identifier) {
    // The handlers hold the page weakly: the page owns the table and so its cells, and a strong
    // pointer would close a cycle that keeps them all alive.
    std::weak_ptr<CoParmaViewController> weak = std::static_pointer_cast<CoParmaViewController>(shared_from_this());
    auto c = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, identifier);
    c->setBackgroundColor(ui::Color::white());
    c->selectionStyle = 0;
    auto& content = *c->contentView();
    auto name = cellLabel(cg::Rect(5, 1, 160, 40), NameTag, 16, ui::TextAlignment::Left);
    content.addSubview(name);
    auto value = cellLabel(cg::Rect(100, 1, 190, 40), ValueTag, 16, ui::TextAlignment::Right);
    content.addSubview(value);
    // Both switches take the same rectangle, so at most one of them may be visible in a row.
    for (int tag : {RefreshSwitchTag, FastestSwitchTag}) {
        auto s = ui::make<ui::Switch>(cg::Rect(200, 8, 90, 32));
        s->setTag(tag);
        s->setAlpha(0);
        s->setBackgroundColor(ui::Color::clear());
        // The switch holds its own action, so a strong pointer inside that action would keep the
        // switch alive for good. The sliders below follow the same pattern.
        std::weak_ptr<ui::Switch> ws = s;
        s->addTarget(ns::Action("switchAction:", [weak, ws](const ns::Value&) {
                         auto page = weak.lock();
                         auto sw = ws.lock();
                         if (page && sw) page->switchAction(*sw);
                     }),
                     ui::ValueChanged);
        content.addSubview(s);
    }
    for (auto [sliderTag, labelTag] : {std::pair{RefreshSliderTag, RefreshLabelTag}, std::pair{SortSliderTag, SortLabelTag},
                                       std::pair{LockSliderTag, LockLabelTag}}) {
        // The value stands clear of the knob at the slider's right end.
        auto slider = ui::make<ui::Slider>(cg::Rect(150, 10, 108, 25));
        slider->setTag(sliderTag);
        slider->setAlpha(0);
        slider->setContinuous(true);
        slider->setBackgroundColor(ui::Color::clear());
        std::weak_ptr<ui::Slider> wslider = slider;
        slider->addTarget(ns::Action("sliderAction:", [weak, wslider](const ns::Value&) {
                              auto page = weak.lock();
                              auto sl = wslider.lock();
                              if (page && sl) page->sliderAction(*sl);
                          }),
                          ui::ValueChanged);
        content.addSubview(slider);
        auto label = cellLabel(cg::Rect(260, 5, 35, 30), labelTag, 14, ui::TextAlignment::Right);
        label->setAlpha(0);
        content.addSubview(label);
    }
    auto button = ui::make<ui::Button>(cg::Rect(170, 5, 120, 32));
    button->setTag(ClearButtonTag);
    button->setAlpha(0);
    button->titleLabel()->setFont(ui::Font::systemFont(16));
    button->addTarget(ns::Action("btnClick:", [weak](const ns::Value&) {
                          if (auto page = weak.lock()) page->btnClick();
                      }),
                      ui::TouchUpInside);
    content.addSubview(button);
    return c;
}

ui::TableViewCellRef CoParmaViewController::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    auto hub = eGetData.lock();
    // Cells are reused within a section, not across sections, as the section number is part of the
    // identifier: section 2 uses "ParmaCell2".
    const std::string identifier = "ParmaCell" + std::to_string(path.section);
    auto cell = cellOf(table, identifier, [&] { return makeCell(identifier); });
    // Without its data the cell goes back as it is, which for a new one means empty labels and
    // hidden controls.
    if (!hub || !hub->clientinfos || path.section < 0 || path.section > 3) return cell;
    ClientInfo& client = *hub->clientinfos;
    auto* name = control<ui::Label>(*cell, NameTag);
    auto* value = control<ui::Label>(*cell, ValueTag);
    name->setText(kRows[kFirstName[path.section] + path.row]);
    name->setTextColor(colour(&tagEMBCLRCFG::SYS_TitleColor));
    value->setTextColor(colour(&tagEMBCLRCFG::SYS_TxtColor));
    // The rows lie on the settings' dark picture: the sliders' values and the clear button read in
    // the colour set's light text colours.
    for (int tag : {RefreshLabelTag, SortLabelTag, LockLabelTag})
        control<ui::Label>(*cell, tag)->setTextColor(colour(&tagEMBCLRCFG::SYS_TxtColor));
    value->setText("");
    // A cell may come back for another row of its section: only this row's controls show.
    for (int tag : {RefreshSwitchTag, RefreshSliderTag, RefreshLabelTag, FastestSwitchTag, SortSliderTag, SortLabelTag,
                    ClearButtonTag, LockSliderTag, LockLabelTag})
        cell->contentView()->viewWithTag(tag)->setAlpha(0);
    const bool autoFind = client.hqParams && client.hqParams->bautocheckfast;
    const bool autoRefresh = client.hqParams && client.hqParams->bautorefreshhq;
    if (path.section == 0 && path.row == 0) {
        auto* s = control<ui::Switch>(*cell, FastestSwitchTag);
        s->setAlpha(1);
        s->setOn(autoFind, true);
        checkSwitch = autoFind;
    } else if (path.section == 0) {
        const bool quote = path.row == 1;
        // Rows 1 and 2 share this branch: row 1 works on the quote sites, row 2 on the trade
        // sites. A missing or empty list leaves the text blank.
        const auto& list = quote ? client.localhqsites : client.localjysites;
        std::string text;
        if (list && list->tradesites && !list->tradesites->empty()) {
            auto site = quote ? hub->GetHqLoginSite(true) : hub->GetJyLoginSite(true);
            // A trade row without a login site shows the first site of its list; a quote row stays
            // blank in that case.
            if (!site && !quote) site = list->tradesites->front();
            text = siteName(site);
        }
        value->setText(text);
        // Greyed while the fastest site is searched for automatically, matching didSelectRow,
        // which then ignores a tap. The label is kept below so that switchAction and OnActionOk
        // can update it without a reload.
        value->setEnabled(!autoFind);
        (quote ? hqHostNameLabel : jyHostNameLabel) = controlRef<ui::Label>(*cell, ValueTag);
    } else if (path.section == 1 && path.row == 0) {
        auto* s = control<ui::Switch>(*cell, RefreshSwitchTag);
        s->setAlpha(1);
        s->setOn(autoRefresh, true);
        bSwitch1 = autoRefresh;
    } else if (path.section == 1) {
        hqRefreshSlider = controlRef<ui::Slider>(*cell, RefreshSliderTag);
        refreshLabel = controlRef<ui::Label>(*cell, RefreshLabelTag);
        hqRefreshSlider->setAlpha(1);
        refreshLabel->setAlpha(1);
        // The limits go in before the value, so that the value is placed on the 5 to 30 scale.
        hqRefreshSlider->setMinimumValue(5);
        hqRefreshSlider->setMaximumValue(30);
        hqRefreshSlider->setValue(hub->refreshTime, true);
        fRefreshTime = hub->refreshTime;
        // The cast drops the fraction: 12.7 reads "12".
        refreshLabel->setText(std::to_string(static_cast<int>(fRefreshTime)));
        // bSwitch1 mirrors the automatic refresh switch in the row above. The constructor loads it
        // first, so it has a value even if that row has not been built yet.
        hqRefreshSlider->setEnabled(bSwitch1);
        refreshLabel->setEnabled(bSwitch1);
    } else if (path.section == 2) {
        auto* button = control<ui::Button>(*cell, ClearButtonTag);
        button->setAlpha(1);
        button->setTitle("清 空");
        button->setTitleColor(colour(&tagEMBCLRCFG::SYS_TitleColor));
        button->setTitleColor(colour(&tagEMBCLRCFG::SYS_TxtColor), ui::StateHighlighted);
    } else {
        lockscreenSlider = controlRef<ui::Slider>(*cell, LockSliderTag);
        lockLabel = controlRef<ui::Label>(*cell, LockLabelTag);
        lockscreenSlider->setAlpha(1);
        lockLabel->setAlpha(1);
        lockscreenSlider->setMinimumValue(1);
        lockscreenSlider->setMaximumValue(100);
        // Without trade parameters the span counts as 0; sliderAction creates them on the first
        // move.
        const int span = client.jyParams ? client.jyParams->nlockscreenspan : 0;
        lockscreenSlider->setValue(span, true);
        lockspan = static_cast<float>(span);
        lockLabel->setText(std::to_string(span));
    }
    return cell;
}

void CoParmaViewController::switchAction(ui::Switch& sender) {
    auto hub = eGetData.lock();
    if (!hub || !hub->clientinfos) return;
    ClientInfo& client = *hub->clientinfos;
    // Created on first use, so a switch can be stored even when no quote parameters were loaded.
    if (!client.hqParams) client.hqParams = std::make_shared<HqParamInfo>();
    auto& cache = client.caches;
    if (sender.tag() == RefreshSwitchTag) {
        bSwitch1 = sender.isOn();
        client.hqParams->bautorefreshhq = bSwitch1;
        if (cache) cache->SaveHqParamInfo(client.hqParams);
        // The slider is missing until its row has been built; cellForRow then applies bSwitch1
        // itself.
        if (hqRefreshSlider) hqRefreshSlider->setEnabled(bSwitch1);
        if (refreshLabel) refreshLabel->setEnabled(bSwitch1);
    } else if (sender.tag() == FastestSwitchTag) {
        checkSwitch = sender.isOn();
        client.hqParams->bautocheckfast = checkSwitch;
        if (cache) cache->SaveHqParamInfo(client.hqParams);
        if (client.localhqsites) client.localhqsites->bfindbest = checkSwitch;
        // The switch governs the quote list. The trade list's flag is cleared in both positions,
        // and both lists are saved.
        if (client.localjysites) client.localjysites->bfindbest = false;
        if (cache) {
            if (client.localhqsites) cache->SaveLocalHqSite(client.localhqsites);
            if (client.localjysites) cache->SaveLocalJySite(client.localjysites);
        }
        // Both site labels follow the switch at once, without a table reload.
        if (hqHostNameLabel) hqHostNameLabel->setEnabled(!checkSwitch);
        if (jyHostNameLabel) jyHostNameLabel->setEnabled(!checkSwitch);
    }
}

void CoParmaViewController::sliderAction(ui::Slider& sender) {
    auto hub = eGetData.lock();
    if (!hub) return;
    // Set for each slider, the lock slider included, so moving that one also causes the refresh
    // times to be saved on closing. Nothing is written to the cache here, as a continuous slider
    // calls this many times during one drag.
    changeRefreshFlag = true;
    if (sender.tag() == RefreshSliderTag) {
        // Cut to whole units, so the stored value equals the number in the label: 17.9 becomes 17.
        hub->refreshTime = static_cast<float>(static_cast<int>(sender.value()));
        if (refreshLabel) refreshLabel->setText(std::to_string(static_cast<int>(hub->refreshTime)));
    } else if (sender.tag() == SortSliderTag) {
        hub->sortRefreshTime = static_cast<float>(static_cast<int>(sender.value()));
    } else if (sender.tag() == LockSliderTag && hub->clientinfos) {
        if (!hub->clientinfos->jyParams) hub->clientinfos->jyParams = std::make_shared<JyParamInfo>();
        // Changes the parameters in memory; the flag on the next line makes viewDidDisappear hand
        // them to savejyparam.
        hub->clientinfos->jyParams->nlockscreenspan = static_cast<int32_t>(sender.value());
        changejyparamflag = true;
        if (lockLabel) lockLabel->setText(std::to_string(hub->clientinfos->jyParams->nlockscreenspan));
    }
}

void CoParmaViewController::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    auto hub = eGetData.lock();
    auto host = myActionDelegate.lock();
    // Site rows 1 and 2 open the sheet. The other rows work through their own controls, and a tap
    // on them ends here.
    if (!hub || !hub->clientinfos || !host || path.section != 0 || (path.row != 1 && path.row != 2)) return;
    ClientInfo& client = *hub->clientinfos;
    if (client.hqParams && client.hqParams->bautocheckfast) return;
    const bool quote = path.row == 1;
    const auto& list = quote ? client.localhqsites : client.localjysites;
    // The picked index starts at the stored one. Confirming without turning the wheel then gives
    // an equal index, and OnActionOk neither saves nor changes the host.
    const int32_t last = list ? list->nlastindex : 0;
    (quote ? hqSelectIndex : jySelectIndex) = last;
    // Has to be set before the sheet opens, because the picker methods below use it to choose
    // between the two lists.
    pickerTag_ = quote ? 1 : 2;
    auto self = std::static_pointer_cast<CoParmaViewController>(shared_from_this());
    host->popupActionSheet(400, 300, self, quote ? hqHostNameLabel : jyHostNameLabel, quote ? "行情服务器" : "交易服务器",
                           last, pickerTag_, 0, ns::Date(), 0);
}

int CoParmaViewController::numberOfRows(ui::PickerView&, int) {
    auto hub = eGetData.lock();
    // A tag other than 1 or 2 means no site row has been tapped yet, so there is no list to count.
    if (!hub || !hub->clientinfos || (pickerTag_ != 1 && pickerTag_ != 2)) return 0;
    const auto& list = pickerTag_ == 1 ? hub->clientinfos->localhqsites : hub->clientinfos->localjysites;
    return list && list->tradesites ? static_cast<int>(list->tradesites->size()) : 0;
}

std::string CoParmaViewController::titleForRow(ui::PickerView& picker, int row, int) {
    // numberOfRows is above zero only when the hub, its client data and the list exist, so this
    // one test also covers the pointers used below. Keep it ahead of them.
    if (row < 0 || row >= numberOfRows(picker, 0)) return "";
    auto hub = eGetData.lock();
    const auto& list = pickerTag_ == 1 ? hub->clientinfos->localhqsites : hub->clientinfos->localjysites;
    const auto& site = (*list->tradesites)[static_cast<size_t>(row)];
    if (!site) return "";
    // The form is name(ip:port); a missing name or ip leaves its place empty.
    return site->sname.value_or("") + "(" + site->ip.value_or("") + ":" + std::to_string(site->nport) + ")";
}

void CoParmaViewController::didSelectRow(ui::PickerView&, int row, int) {
    // Turning the wheel just notes the row. Nothing else changes until OnActionOk, so closing the
    // sheet without confirming leaves the site as it was.
    if (pickerTag_ == 1) hqSelectIndex = row;
    if (pickerTag_ == 2) jySelectIndex = row;
}

void CoParmaViewController::OnActionOk(int32_t tag) {
    auto hub = eGetData.lock();
    if (!hub || !hub->clientinfos || (tag != 1 && tag != 2)) return;
    ClientInfo& client = *hub->clientinfos;
    const bool quote = tag == 1;
    const auto& list = quote ? client.localhqsites : client.localjysites;
    const int32_t picked = quote ? hqSelectIndex : jySelectIndex;
    // The index is checked against the list as it is now, since it was noted earlier and the list
    // may be shorter or gone.
    if (!list || !list->tradesites || picked < 0 || picked >= static_cast<int32_t>(list->tradesites->size())) return;
    const auto& label = quote ? hqHostNameLabel : jyHostNameLabel;
    if (label) label->setText(siteName((*list->tradesites)[static_cast<size_t>(picked)]));
    // The label is already refreshed at this point; an unchanged choice needs no saving and no
    // change of host.
    if (picked == list->nlastindex) return;
    list->nlastindex = picked;
    if (client.caches) {
        if (quote)
            client.caches->SaveLocalHqSite(list);
        else
            client.caches->SaveLocalJySite(list);
    }
    // Called after the new index is in the list and saved, so the hub can find it there. A new
    // trade site is just stored, with no call to the hub.
    if (quote) hub->changeHQHost();
}

void CoParmaViewController::btnClick() {
    std::weak_ptr<CoParmaViewController> weak = std::static_pointer_cast<CoParmaViewController>(shared_from_this());
    syspage::confirm("是否清空保存的交易账号?", [weak](int index) {
        // Index 0 is the confirming answer. The page is held weakly, so closing it while the
        // question is open makes the answer do nothing.
        if (auto page = weak.lock(); page && index == 0) page->clearSavedLogins();
    });
}

void CoParmaViewController::clearSavedLogins() {
    auto hub = eGetData.lock();
    if (!hub || !hub->clientinfos) return;
    ClientInfo& client = *hub->clientinfos;
    // The accounts in memory go first, whatever becomes of the stored ones: the message at the end
    // reports on the cache alone.
    if (client.multilogininfos && client.multilogininfos->zhinfos) client.multilogininfos->zhinfos->clear();
    if (client.logininfos) client.logininfos->m_rawzjzh = std::string();
    bool done = false;
    // The second deletion runs only after the first has succeeded, so success is reported when
    // both did. Without a cache the result is failure.
    if (client.caches && client.caches->DeleteMultiloginInfo()) done = client.caches->DeleteLoginInfo();
    popup::showAlert(done ? "清空保存的交易账号成功" : "清空保存的交易账号失败");
}

// Copies both refresh times from the hub into the quote parameters, cutting fractions, and stores
// them. The delegate is told last, when the parameters already hold the new spans.
void CoParmaViewController::saveRefreshTime() {
    auto hub = eGetData.lock();
    if (!hub || !hub->clientinfos) return;
    ClientInfo& client = *hub->clientinfos;
    if (!client.hqParams) client.hqParams = std::make_shared<HqParamInfo>();
    client.hqParams->nhqrefreshspan = static_cast<int32_t>(hub->refreshTime);
    client.hqParams->nsortrefreshspan = static_cast<int32_t>(hub->sortRefreshTime);
    if (client.caches) client.caches->SaveHqParamInfo(client.hqParams);
    if (auto d = systemDelegate.lock()) d->changeSortRefreshTimer();
}

void CoParmaViewController::savejyparam() {
    auto hub = eGetData.lock();
    // Trade parameters are saved only during a trade login, the same condition that makes their
    // section appear.
    if (!hub || !hub->tradeLoginFlag || !hub->clientinfos || !hub->clientinfos->caches) return;
    hub->clientinfos->caches->SaveJyParamInfo(hub->clientinfos->jyParams);
}

void CoParmaViewController::cancelClick() {
    // Saves without looking at the change flags and then lowers them, so that viewDidDisappear
    // does not repeat the work when the page goes away.
    saveRefreshTime();
    changeRefreshFlag = false;
    savejyparam();
    changejyparamflag = false;
    SystemSubPage::cancelClick();
}

void CoParmaViewController::viewDidDisappear(bool animated) {
    // Covers leaving the page by a way other than cancelClick: slider changes still marked as
    // unsaved are written here.
    if (changeRefreshFlag) {
        saveRefreshTime();
        changeRefreshFlag = false;
    }
    if (changejyparamflag) {
        changejyparamflag = false;
        savejyparam();
    }
    SystemSubPage::viewDidDisappear(animated);
}
