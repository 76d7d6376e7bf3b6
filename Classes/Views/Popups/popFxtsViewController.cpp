/*
 * Runs one notice from its text to a single report to the host. The notice string is cut into
 * fields and put on the panel; the panel's button comes back with the risk flag, and that pair
 * selects a request, an address to open, or the end. m_pending holds the kind of the request in
 * flight and blocks further buttons until its answer, a time-out or the backstop timer clears it.
 * One answer, that of kind 189, puts a second notice on the same panel; the others end in close(),
 * which works once.
 */
#include "Classes/Views/Popups/popFxtsViewController.h"

#include <cctype>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "platform/foundation/RunLoop.h"

namespace {

constexpr std::string_view kMarker = "{T}";

// "\r\n" written out as four characters, in any case, becomes "<br>"; "(null)" goes.
std::string noticeContent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // The length test comes first so that the four reads stay inside the text. The match is on
        // a written backslash, letter, backslash, letter: a\R\nb gives a<br>b, while real
        // line-break characters are copied unchanged.
        if (i + 4 <= text.size() && text[i] == '\\' && std::tolower(static_cast<unsigned char>(text[i + 1])) == 'r' &&
            text[i + 2] == '\\' && std::tolower(static_cast<unsigned char>(text[i + 3])) == 'n') {
            out += "<br>";
            i += 4;
        } else if (text.substr(i, 6) == "(null)") {
            i += 6;
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace

FxtsNotice FxtsNotice::parse(std::string_view retinfo) {
    std::string fields[7];
    size_t count = 0, from = 0;
    // A field counts when its marker is found, so text after the last marker is dropped and fields
    // that are absent stay empty. "A{T}B{T}C" gives fields 0 "A" and 1 "B"; "C" is lost, and the
    // empty field 4 means one button. The count test keeps an eighth marker from writing past the
    // array.
    for (size_t at = retinfo.find(kMarker); at != std::string_view::npos && count < 7;
         at = retinfo.find(kMarker, from)) {
        fields[count++] = std::string(retinfo.substr(from, at - from));
        from = at + kMarker.size();
    }
    FxtsNotice n;
    n.messageTitle = fields[0];
    n.linkCaption = fields[1];
    n.linkAddress = fields[2];
    n.content = noticeContent(fields[3]);
    const bool two = fields[4] == "2";
    n.buttonCount = two ? 2 : 1;
    const size_t comma = fields[5].find(',');
    // Only the first comma splits: with two buttons "a,b,c" gives "a" and "b,c". With one button,
    // or without a comma, the whole field is the first caption.
    if (two && comma != std::string::npos) {
        n.firstCaption = fields[5].substr(0, comma);
        n.secondCaption = fields[5].substr(comma + 1);
    } else {
        n.firstCaption = fields[5];
    }
    n.title = fields[6];
    return n;
}

std::shared_ptr<popFxtsViewController> popFxtsViewController::initWithflag(int kind, std::shared_ptr<EGetData> hub,
                                                                           ns::DictRef notice) {
    auto vc = std::make_shared<popFxtsViewController>();
    vc->m_kind = kind;
    // Registration comes before the move below, which empties hub. The index it returns goes out
    // with each request.
    if (hub && hub->g_TradeComm()) vc->m_windindex = hub->g_TradeComm()->areceiver().SetWinobjs(vc);
    vc->m_eGetData = std::move(hub);
    vc->m_notice = notice ? notice : ns::Dictionary::make();
    // build() calls shared_from_this(), so it can run only once a shared pointer owns the
    // controller, not in the constructor.
    vc->build();
    return vc;
}

popFxtsViewController::~popFxtsViewController() {
    if (m_backstop) m_backstop->invalidate();
    if (m_panel) m_panel->removeFromSuperview();
}

void popFxtsViewController::build() {
    const FxtsNotice notice = FxtsNotice::parse(m_notice->objectForKey("retinfo").stringValue());
    m_panel = ETWltpview::initWithFram(cg::Rect(0, 0, kWidth, kHeight), 5, 395, notice.title);
    m_panel->setNriskflag(m_notice->objectForKey("lx").intValue());
    m_panel->setMywltpDelegate(std::static_pointer_cast<wltpDelegate>(
        std::static_pointer_cast<popFxtsViewController>(shared_from_this())));
    show(notice);
    view()->setBackgroundColor(ui::Color::white());
    view()->addSubview(m_panel);
}

void popFxtsViewController::show(const FxtsNotice& notice) {
    m_messageTitle = notice.messageTitle;
    m_panel->SetTitle(notice.title);
    m_panel->SetButtonInfo(notice.buttonCount, notice.firstCaption, notice.secondCaption);
    m_panel->Setcontent(notice.content);
    m_panel->SetLinkInfo(notice.linkCaption, notice.linkAddress);
}

void popFxtsViewController::OnWltpAction(bool confirm, int32_t riskflag) {
    // One answer at a time: a second tap while a request is out, or after the end, is dropped.
    if (m_closed || m_pending) return;
    if (confirm) {
        switch (riskflag) {
            case 2: return send(192);
            case 4: return send(191);
            case 5: return send(208);
            case 9: return send(190);
            default: return openAddressAndClose();
        }
    }
    // Flag 6 declined fetches a further notice (189), which comes back on the panel with flag 9.
    // From there the first button sends 190 and the second opens the address.
    if (riskflag == 9) return openAddressAndClose();
    if (riskflag == 6) return send(189);
    close(false);
}

void popFxtsViewController::send(int16_t kind) {
    if (!m_eGetData) return close(false);
    // Set before the request goes out, so an answer that arrives inside the send call is
    // recognised.
    m_pending = kind;
    const uint64_t session = m_eGetData->inputSave ? m_eGetData->inputSave->sessionID : 0;
    if (kind == 189)
        m_eGetData->tradeSenders().sendTradeQueryData(kind, static_cast<int16_t>(m_windindex), session);
    else
        m_eGetData->tradeSenders().sendTradeQueryDataJjdm(kind, static_cast<int16_t>(m_windindex), session,
                                                          m_messageTitle, "");
    // The link answers every request, a time-out included; should that answer never come, the
    // pop-up does not stay up empty.
    const double limit = (m_eGetData->g_TradeComm() ? m_eGetData->g_TradeComm()->njobtimeout : 25) + kBackstopMargin;
    // An answer handled during the send has cleared m_pending already, and then no timer is
    // started. Without a trade link the limit is 25 + 5 = 30 seconds.
    if (m_backstop) m_backstop->invalidate();
    if (m_pending)
        m_backstop = ns::RunLoop::main().scheduledTimer(
            limit, ns::Action::method(std::static_pointer_cast<popFxtsViewController>(shared_from_this()), "backstop",
                                      &popFxtsViewController::backstop),
            false);
}

bool popFxtsViewController::OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& answer) {
    if (!answer) return true;
    // Taken before the checks below, so the session number of a late answer is kept even though
    // its content is ignored.
    if (!answer->IsTimeOut() && m_eGetData) m_eGetData->SetSessionID(answer->sessionID);
    if (m_closed || kind != m_pending) return true;
    // Cleared before the switch, because the notice shown again for 189 must accept a button.
    m_pending = 0;
    if (m_backstop) m_backstop->invalidate();
    if (answer->IsTimeOut()) {
        failed(answer->psErrorData);
        return true;
    }
    switch (kind) {
        case 189:
            if (!answer->bsucflag) {
                close(false);
                break;
            }
            m_notice->setObject(answer->getFieldData(0, 1284), "messagetitle");
            m_notice->setObject(answer->getFieldData(0, 149), "retinfo");
            // The flag must change with the text, or the next button would be judged by the first
            // notice's flag. show() also replaces the message title that 190 sends back, while
            // "url" stays that of the first notice.
            m_panel->setNriskflag(9);
            show(FxtsNotice::parse(m_notice->objectForKey("retinfo").stringValue()));
            m_panel->removeFromSuperview();
            m_panel->reloadData();
            view()->addSubview(m_panel);
            break;
        case 190:
            // Ends as cancelled; the host hears done only through a successful 191, 192 or 208.
            close(false);
            break;
        case 191:
        case 192:
        case 208:
            if (answer->bsucflag)
                close(true);
            else
                failed(answer->psErrorData);
            break;
        default:
            break;
    }
    return true;
}

void popFxtsViewController::backstop() {
    if (m_closed || !m_pending) return;
    // With the pending kind cleared, an answer to that request arriving later is ignored.
    m_pending = 0;
    failed(RIvoduComm::kTimeOutText);
}

void popFxtsViewController::failed(const std::string& reason) {
    popup::showAlert(kFailureText + reason);
    close(false);
}

void popFxtsViewController::openAddressAndClose() {
    const std::string url = m_notice->objectForKey("url").stringValue();
    // The pop-up closes without waiting for the person's choice, as the alert holds the address
    // itself.
    if (!url.empty()) popup::confirmOpenURL(url);
    close(false);
}

void popFxtsViewController::close(bool done) {
    if (m_closed) return;
    // Set before the host is called, so a close() made from inside its callback does nothing.
    m_closed = true;
    if (m_backstop) m_backstop->invalidate();
    // The host may drop its last reference in the callback; this one keeps the controller alive
    // until the method returns.
    auto keep = shared_from_this();
    if (auto d = mydelegate()) {
        if (done)
            d->donekhxyBtnClick(m_kind);
        else
            d->cancelkhxyBtnClick(m_kind);
    }
}
