#pragma once
// The trade lock screen: each trade host keeps one over its whole area and brings it to the front
// while the session is locked (ClientInfo m_blocking, set by the shell after the idle limit). A
// small panel asks for the trade password again, with "确 定" (unlock), "取 消" (leave the trade area,
// still locked) and "退 出" (log the trade out after a question). Five wrong entries in a row log
// the trade out. The entry is compared with the stored trade password locally, in constant time;
// nothing goes to the server. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "Classes/Tools/KBCustomTextField.h"
#include "Classes/Tools/SecretEntry.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"

class EGetData;

class lockscreenDelegate {
public:
    virtual ~lockscreenDelegate() = default;
    // Hide the lock screens of both trade hosts (after an unlock or a logout).
    virtual void unlockscreen() = 0;
    // Leave the trade area for the quote screens; the trade stays locked.
    virtual void listdismiss() = 0;
};

class LockScreen : public ui::View,
                   public ui::TextFieldDelegate,
                   public KBCustomTextFieldDelegate,
                   public ui::AlertViewDelegate {
public:
    static constexpr int kBackgroundTag = 1001, kUnlockTag = 300, kCancelTag = 301, kQuitTag = 302;
    static constexpr int kQuitQuestionTag = 11, kTooManyTag = 12;
    static constexpr int32_t kTries = 5;
    static constexpr double kPanelWidth = 320, kPanelHeight = 200, kRowHeight = 50;

    // initWithFram:
    static std::shared_ptr<LockScreen> initWithFram(const cg::Rect& frame);
    explicit LockScreen(const cg::Rect& frame) : ui::View(frame) {}
    std::string className() const override { return "LockScreen"; }
    // Keeps the panel centred (raised by 35 points) and its prompt current.
    void setFrame(const cg::Rect& frame) override;
    void layoutSubviews() override;

    void SetPassFocus();
    void unlock();
    void onCancel();
    void quitjy();

    bool shouldChangeCharacters(ui::TextField& field, ns::Range range16, const std::string& replacement) override;
    bool shouldClear(ui::TextField& field) override;
    bool shouldReturn(ui::TextField& field) override;
    void keyboardShow(KBCustomTextField& field) override { field.addCustomButton("Return-Key", "确定"); }
    void keyboardHide(KBCustomTextField& field) override { field.delCustomButton("Return-Key"); }
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;

    std::weak_ptr<EGetData> eGetData;
    std::weak_ptr<lockscreenDelegate> lockDelegate;
    // showSystemFunc: of the main screen (2 log the trade out; 6 log out and open the login again).
    std::function<void(int32_t)> systemFunc;
    int32_t m_nerrcount = 0;

    std::shared_ptr<ui::View> panel;
    std::shared_ptr<ui::Label> prompt;
    std::shared_ptr<KBCustomTextField> passwordText;
    std::shared_ptr<ui::Button> unlockButton, cancelButton, quitButton;

private:
    void build();
    void mark() const;
    void clearEntry();
    void alert(const std::string& message, int tag, std::vector<std::string> buttons);
    void leave(int32_t systemFunction);

    SecretEntry m_entry;
};
