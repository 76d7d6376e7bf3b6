#pragma once
// The Hong Kong real-time quote login: the form in which a person enters the real-time quote
// account and its password. Confirming runs three quote exchanges in turn (account check, bridge,
// quote-user login); when all succeed the session state grants real-time Hong Kong quotes, the
// hub switches its quote server target to 3 and the account is kept as a RealGgInfo. Cancelling,
// and every end of the chain, is reported to the launch screen (DoAfterRealHq). The password goes
// to disk only when the person keeps "保存密码" on save (the switch off), and then enciphered (the
// record's archive form); the field shows a mask, never the password itself.

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Tools/SecretEntry.h"
#include "Classes/Tools/KBCustomTextField.h"
#include "Classes/Tools/UICustomSwitch.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/RichLabel.h"
#include "platform/uikit/TableView.h"

class EGetData;

// The Hong Kong real-time quote pop-up's answers to the launch screen.
class HkRealHqDelegate {
public:
    virtual ~HkRealHqDelegate() = default;
    virtual void DoAfterRealHq() = 0;
    virtual void ShowRealGg(bool flag) = 0;
};

class popGgHqView : public ui::View,
                    public ui::TableViewDataSource,
                    public ui::TableViewDelegate,
                    public ui::TextFieldDelegate,
                    public KBReturnKeyDelegate {
public:
    static constexpr int kBarTag = 30, kBarImageTag = 101, kConfirmTag = 300, kCancelTag = 301;
    static constexpr int kRows = 7;
    static constexpr int16_t kFieldLimit = 30;
    // The setting holding the data-source sentence of the notice line.
    static constexpr const char* kSourceSetting = "Names.hkQuoteSourceLine";

    // initWithFrame:
    static std::shared_ptr<popGgHqView> initWithFrame(const cg::Rect& frame, std::shared_ptr<EGetData> hub);
    explicit popGgHqView(const cg::Rect& frame) : ui::View(frame) {}
    std::string className() const override { return "popGgHqView"; }
    void setFrame(const cg::Rect& frame) override;

    // ---- table ----
    int numberOfRows(ui::TableView&, int) override { return kRows; }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath& path) override {
        return path.row == 0 ? 10 : 43;
    }

    void doneButtonClick();
    void cancelButtonClick();
    // The chain: account check (30), bridge (31), quote-user login (32).
    void GetRealHqFlag();
    void dealRealHqFlag(const ns::Value& result);
    void AddBridge();
    void dealBridgeFlag(const ns::Value& result);
    void OnUserLogin();
    void dealUserLogin(const ns::Value& result);
    void onButton();
    void clickurl() {}

    // ---- fields ----
    void didBeginEditing(ui::TextField& field) override;
    bool shouldChangeCharacters(ui::TextField& field, ns::Range range16, const std::string& replacement) override;
    bool shouldClear(ui::TextField& field) override;
    bool shouldReturn(ui::TextField& field) override;

    bool shouldAutorotate() const { return true; }
    int supportedInterfaceOrientations() const { return 30; }

    const std::shared_ptr<EGetData>& eGetData() const { return m_eGetData; }
    void setEGetData(std::shared_ptr<EGetData> hub) { m_eGetData = std::move(hub); }
    void setRealdelegate(std::weak_ptr<HkRealHqDelegate> d) { m_realdelegate = std::move(d); }
    const std::shared_ptr<ui::TableView>& mtable() const { return m_mtable; }
    const std::shared_ptr<ui::NavigationBar>& bar() const { return m_bar; }
    const std::shared_ptr<KBCustomTextField>& userText() const { return m_userText; }
    const std::shared_ptr<KBCustomTextField>& passwordText() const { return m_passwordText; }
    const std::shared_ptr<UICustomSwitchEx>& savezhSwitch() const { return m_savezhSwitch; }
    const std::shared_ptr<ui::RichLabel>& pLinkLabel() const { return m_pLinkLabel; }
    // Characters in the password field (its text is a mask).
    size_t passwordCount() const { return m_password.count(); }
    bool chainRunning() const { return m_chainRunning; }

private:
    void build();
    void finish();
    int resultStat(const ns::Value& result) const;
    ui::Color cellColour() const;
    ui::Color textColour() const;
    void setGranted(bool on);
    bool granted() const;

    std::shared_ptr<EGetData> m_eGetData;
    std::shared_ptr<ui::NavigationBar> m_bar;
    ui::NavigationItem m_item;
    std::shared_ptr<ui::TableView> m_mtable;
    std::shared_ptr<KBCustomTextField> m_userText, m_passwordText;
    std::shared_ptr<UICustomSwitchEx> m_savezhSwitch;
    std::shared_ptr<ui::RichLabel> m_pLinkLabel;
    std::shared_ptr<ui::ActivityIndicatorView> m_progressInd;
    bool m_bfirstflag = true;
    int m_textIndex = 0;
    std::weak_ptr<HkRealHqDelegate> m_realdelegate;
    SecretEntry m_password;
    bool m_chainRunning = false;
};
