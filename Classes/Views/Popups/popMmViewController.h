#pragma once
// The trade-password prompt: some trade operations need the trade password once more before they
// are sent. One secure field and the buttons "确 定" and "取 消" in a grouped table on the page
// "输入交易密码". Confirming hands the password to the request hub, which keeps it enciphered for the
// next request (EncryptZjmm), and reports donekhxyBtnClick with the kind it was opened with;
// cancelling reports cancelkhxyBtnClick. The typed text lives only in a SecretString (the field
// shows a mask) and is wiped once the prompt answers.

#include <cstdint>
#include <memory>

#include "Classes/Tools/SecretEntry.h"
#include "Classes/Views/Host/jjkhxyDelegate.h"
#include "Classes/Views/Popups/KBFieldPopup.h"
#include "Classes/Tools/KBCustomTextField.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/TableView.h"

class EGetData;

class popMmViewController : public KBFieldPopup,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public ui::TextFieldDelegate {
public:
    static constexpr int kConfirmTag = 300, kCancelTag = 301;
    static constexpr int kBackgroundTag = 1001;
    static constexpr int16_t kPasswordLimit = 16;
    static constexpr double kRowHeight = 43;

    // initWithflag:theData:withIndex: — the index is not used.
    static std::shared_ptr<popMmViewController> initWithflag(int kind, std::shared_ptr<EGetData> hub, int32_t index);
    std::string className() const override { return "popMmViewController"; }

    // Puts the table on the page, pushes it and gives the field the focus.
    void viewDidAppear(bool animated) override;
    void doneButtonClick();
    void cancelButtonClick();
    void onButton();

    // ---- table ----
    int numberOfRows(ui::TableView&, int) override { return 2; }
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int) override { return std::string(); }
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }

    // ---- field ----
    bool shouldBeginEditing(ui::TextField&) override { return true; }
    void didBeginEditing(ui::TextField& field) override;
    bool shouldEndEditing(ui::TextField&) override { return true; }
    void didEndEditing(ui::TextField&) override;
    bool shouldChangeCharacters(ui::TextField& field, ns::Range range16, const std::string& replacement) override;
    bool shouldClear(ui::TextField& field) override;
    bool shouldReturn(ui::TextField& field) override;
    std::shared_ptr<jjkhxyDelegate> mydelegate() const { return m_mydelegate.lock(); }
    void setMydelegate(std::weak_ptr<jjkhxyDelegate> d) { m_mydelegate = std::move(d); }

    int nflag() const { return m_nflag; }
    const std::shared_ptr<KBCustomTextField>& jymmtext() const { return m_jymmtext; }
    const std::shared_ptr<ui::TableView>& mmtable() const { return m_mmtable; }
    const std::shared_ptr<ui::ViewController>& aView() const { return m_aView; }
    // Characters typed so far (the text itself is not readable).
    size_t typedCount() const { return m_entry.count(); }

private:
    void build(std::shared_ptr<EGetData> hub);

    std::shared_ptr<KBCustomTextField> m_jymmtext;
    int m_textIndex = 0;
    std::shared_ptr<ui::TableView> m_mmtable;
    std::shared_ptr<ui::ViewController> m_aView;
    bool m_bfirstflag = true;
    int m_nflag = 0;
    bool m_bButtonshowflag = false;
    std::shared_ptr<EGetData> m_eGetData;
    std::weak_ptr<jjkhxyDelegate> m_mydelegate;
    SecretEntry m_entry;
};
