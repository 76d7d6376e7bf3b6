/*
 * Builds an information table in which the row number decides everything: the title, the plain
 * value, the link text and the address a tap opens. cellForRow() asks valueOfRow() and
 * markupOfRow() and writes both answers into the cell, so a row without one of them gets an empty
 * string. A tap on the phone row goes to the main screen, and other taps open the address from
 * addressOfRow() if there is one. The second class shows a bundled text, and its text view has to
 * exist before the text is set.
 */
#include "Classes/Shell/Settings/CoSysInfoViewController.h"

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/QsConfig.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Quote/Lists/DataVADComponent.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Strings.h"
#include "platform/sys/Settings.h"
#include "platform/uikit/RichLabel.h"

namespace {

// The index is the row number used by the switch and the range tests below, so moving a title
// means changing those as well.
constexpr const char* kInfoRows[11] = {"版权归属", "软件名称",   "版本号",     "版本发布时间", "软件开发商", "开发商主页",
                                   "验证手机号", "免责声明", "隐私政策", "防范非法网站", "密码安全提示"};

// The broker's pages of rows 7-10: the site setting and the fixed path.
struct BrokerPage {
    const char* setting;
    const char* path;
};
// Entry n belongs to row n + 7: row 9 reads kPages[2], which joins the news site to the ffwz page.
constexpr BrokerPage kPages[4] = {
    {"Hosts.broker_news_site", "/trevam/gonggao/gonggao20100930.htm"},
    {"Hosts.broker_service_site", "/privacyPad.html"},
    {"Hosts.broker_news_site", "/trevam/licai/feifa/ffwz.html"},
    {"Hosts.broker_info_site", "/public/common/html/mmts.html"},
};

std::string setting(const char* key, const char* fallback) { return sys::Settings::shared().text(key, fallback); }
std::string maker() { return setting("Names.software_maker", "Vesk软件"); }
std::string makerHome() { return setting("Hosts.software_maker_home", "http://127.0.0.1:27180/"); }

// The colour goes in unquoted, so it has to be a single word. The text is placed inside the tags
// as it is, so it must not contain mark-up of its own.
std::string underlined(const char* colour, const std::string& text) {
    return std::string("<font face='Arial' size=15 color=") + colour + "><u color=" + colour + ">" + text + "</u></font>";
}

}  // namespace

CoSysInfoViewController::CoSysInfoViewController(int32_t style, std::weak_ptr<EGetData> hub)
    : SystemSubPage(style, std::move(hub)) {}

std::string CoSysInfoViewController::GetSoftName() { return setting("Names.product_name", "Vesk证券"); }

void CoSysInfoViewController::viewWillAppear(bool animated) {
    SystemSubPage::viewWillAppear(animated);
    tableView()->reloadData();
}

// "12345678901" becomes "123****8901": the first three characters, four stars, then everything
// from index 7. Callers take the empty result to mean that there is no number to show or change.
std::string CoSysInfoViewController::maskedPhone(const std::string& phone) {
    const std::u16string units = ns::str::toUtf16(phone);
    if (units.size() != 11) return "";
    return phone.substr(0, 3) + "****" + phone.substr(7);
}

std::string CoSysInfoViewController::addressOfRow(int row) {
    if (row == 5) return makerHome();
    if (row < 7 || row > 10) return "";
    // Each path starts with a slash, so trailing slashes of the setting are dropped first. A base
    // ending in "//" still joins with exactly one.
    std::string base = setting(kPages[row - 7].setting, "http://127.0.0.1:27180");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + kPages[row - 7].path;
}

// An expired hub and a number that was never set both give "", which maskedPhone() then rejects by
// its length.
std::string CoSysInfoViewController::phone() const {
    auto hub = eGetData.lock();
    return hub && hub->m_strphone ? *hub->m_strphone : "";
}

std::string CoSysInfoViewController::valueOfRow(int row) const {
    switch (row) {
        case 0: case 4: return maker();
        case 1: return GetSoftName();
        case 2: {
            auto hub = eGetData.lock();
            // The two branches differ in type, so the conditional makes a temporary. Binding it to
            // a const reference keeps it alive to the end of this case.
            const auto& config = hub && hub->clientinfos ? hub->clientinfos->qsconfigs : nullptr;
            if (!config || config->jyconfigs.empty() || !config->jyconfigs[0]) return "";
            // "3" and "09" give "3.09"; a missing half leaves its side of the dot empty, as in
            // "3.".
            return config->jyconfigs[0]->fversion.value_or("") + "." + config->jyconfigs[0]->assversion.value_or("");
        }
        case 3: return kReleaseTime;
        case 5: return makerHome();
        // Rows 6 to 10 end here because markupOfRow() supplies their text.
        default: return "";
    }
}

std::string CoSysInfoViewController::markupOfRow(int row) const {
    if (row == 6) {
        // Without a valid number the change link is left out too, in step with didSelectRow(),
        // which ignores the tap in that case.
        const std::string masked = maskedPhone(phone());
        return masked.empty() ? "" : masked + "  " + underlined("blue", "更换");
    }
    if (row >= 7 && row <= 10) return underlined("red", kInfoRows[row]);
    return "";
}

ui::TableViewCellRef CoSysInfoViewController::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    // The builder runs only when the table has no cell to reuse, so it may set only what is the
    // same for all rows. Whatever depends on the row is written after it.
    auto cell = cellOf(table, "Cell", [this] {
        auto c = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, "Cell");
        c->textLabel()->setFont(ui::Font::systemFont(15));
        c->textLabel()->setTextColor(colour(&tagEMBCLRCFG::SYS_TitleColor));
        c->textLabel()->setBackgroundColor(ui::Color::clear());
        c->selectionStyle = 0;
        auto value = cellLabel(cg::Rect(100, 1, 190, 38), 1, 15, ui::TextAlignment::Right);
        value->setTextColor(colour(&tagEMBCLRCFG::SYS_TxtColor));
        c->contentView()->addSubview(value);
        auto rich = ui::make<ui::RichLabel>(cg::Rect(0, 8, 290, 40));
        rich->setTag(2);
        rich->setTextAlignment(ui::TextAlignment::Right);
        c->contentView()->addSubview(rich);
        return c;
    });
    const int row = path.row;
    // Rows 7 to 10 carry their title in the red link, so the left label is blanked. It is written
    // for these rows too, because a reused cell still holds the text of its former row.
    cell->textLabel()->setText(row >= 0 && row <= 6 ? kInfoRows[row] : "");
    static_cast<ui::Label*>(cell->contentView()->viewWithTag(1))->setText(valueOfRow(row));
    auto* rich = static_cast<ui::RichLabel*>(cell->contentView()->viewWithTag(2));
    rich->setText(markupOfRow(row));
    // Right-aligned like the links: centred, the number would run over the row name.
    rich->setTextAlignment(ui::TextAlignment::Right);
    return cell;
}

void CoSysInfoViewController::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    if (path.row == 6) {
        if (maskedPhone(phone()).empty()) return;
        if (auto d = systemDelegate.lock()) d->PopSmsYzmWindow();
        return;
    }
    const std::string address = addressOfRow(path.row);
    // Rows that open nothing return an empty address, which is what keeps a tap on them without
    // effect.
    if (!address.empty()) popup::confirmOpenURL(address);
}

void CoWXTSViewController::setupTextView() {
    textView = ui::make<ui::TextView>(cg::Rect(0, 0, 320, 460));
    textView->textColor = ui::Color::white();
    textView->setFont(ui::Font::named("Arial", 15).value_or(ui::Font::systemFont(15)));
    textView->setBackgroundColor(ui::Color::black());
    textView->editable = false;
    textView->setAutoresizingMask(16);
    view()->addSubview(textView);
}

void CoWXTSViewController::loadText() {
    // Asking for the view makes it load, and viewDidLoad() then creates the text view. The
    // settings menu calls loadText() before it first pushes this page, when neither exists yet.
    if (!textView) view();
    const std::optional<std::string> path = ns::Bundle::main().pathForResource("关于本系统", "txt");
    std::optional<std::string> text = path ? ns::readText(*path, ns::Encoding::UTF8) : std::nullopt;
    textView->setText(text.value_or(""));
}
