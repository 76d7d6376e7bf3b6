#pragma once
// The risk-disclosure pop-up: a server's risk or suitability notice that the person must read and
// answer before certain fund trades, and the notices that wait after a trade login. The notice
// panel shows the title, a link line, the text and one or two buttons; the answer, by button and
// the notice's risk flag, is sent to the trade server, fetches a further notice, opens the
// notice's address (after the person agrees), or closes. The host hears donekhxyBtnClick or
// cancelkhxyBtnClick with the kind it opened the pop-up with.
//
// A confirming request the server refuses, or one that never gets an answer, closes the pop-up as
// cancelled with the server's (or the link's) reason in an alert, never as done.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Classes/Net/TradeLink/AsyncRecver.h"
#include "Classes/Model/QuoteModels.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Views/Host/TradePopDelegate.h"
#include "Classes/Views/Host/jjkhxyDelegate.h"
#include "Classes/Tools/myActionViewController.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/RichLabel.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"
#include "Classes/Views/Popups/ETWltpview.h"
#include "Classes/Views/Host/jjkhxyDelegate.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/ViewController.h"

class EGetData;

// One notice text ("retinfo"): fields each ended by "{T}".
struct FxtsNotice {
    std::string messageTitle;   // 0, sent back with the answer
    std::string linkCaption;    // 1
    std::string linkAddress;    // 2
    std::string content;        // 3, "\r\n" escapes (any case) as "<br>", "(null)" removed
    int32_t buttonCount = 1;    // 4: "2" gives two buttons
    std::string firstCaption, secondCaption;   // 5
    std::string title;          // 6
    static FxtsNotice parse(std::string_view retinfo);
};

class popFxtsViewController : public ui::ViewController, public wltpDelegate, public TradeReceiver {
public:
    static constexpr double kWidth = 400, kHeight = 380;
    // Seconds past the trade link's own time-out after which an unanswered request closes the
    // pop-up.
    static constexpr double kBackstopMargin = 5;
    static constexpr const char* kFailureText = "您的申请处理失败,原因是:\r";

    // initWithflag:theData:dict:
    static std::shared_ptr<popFxtsViewController> initWithflag(int kind, std::shared_ptr<EGetData> hub,
                                                               ns::DictRef notice);
    ~popFxtsViewController() override;
    std::string className() const override { return "popFxtsViewController"; }

    // wltpDelegate: the person's answer.
    void OnWltpAction(bool confirm, int32_t riskflag) override;
    // TradeReceiver: the server's answers.
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& answer) override;

    bool shouldAutorotate() const override { return true; }
    int supportedInterfaceOrientations() const override { return 30; }

    std::shared_ptr<jjkhxyDelegate> mydelegate() const { return m_mydelegate.lock(); }
    void setMydelegate(std::weak_ptr<jjkhxyDelegate> d) { m_mydelegate = std::move(d); }
    const std::shared_ptr<ETWltpview>& m_pwltpview() const { return m_panel; }
    int32_t windindex() const { return m_windindex; }
    int m_nflag() const { return m_kind; }
    const std::string& m_strmsgtitle() const { return m_messageTitle; }
    const ns::DictRef& m_pdict() const { return m_notice; }
    // The kind of the request waiting for its answer (0: none).
    int16_t pendingKind() const { return m_pending; }

private:
    void build();
    void show(const FxtsNotice& notice);
    void send(int16_t kind);
    void openAddressAndClose();
    void close(bool done);
    void failed(const std::string& reason);
    void backstop();

    std::shared_ptr<ETWltpview> m_panel;
    std::shared_ptr<EGetData> m_eGetData;
    int32_t m_windindex = 0;
    ns::DictRef m_notice;
    std::weak_ptr<jjkhxyDelegate> m_mydelegate;
    int m_kind = 0;
    std::string m_messageTitle;
    int16_t m_pending = 0;
    bool m_closed = false;
    ns::TimerRef m_backstop;
};
