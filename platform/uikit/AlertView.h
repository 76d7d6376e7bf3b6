// UIAlertView and UIActionSheet. Delegate protocols are plain interfaces (a controller adopts
// several of them), held weakly.
// An alert shown is kept by the application (Application::alerts())
// until answered; while pending it is not hidden and has a superview (the application's alert
// container), so a nested loop waiting "while not hidden and has a superview" waits for the answer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/View.h"

namespace ui {

class AlertView;
class Label;

struct AlertViewDelegate {
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView&, int index) { (void)index; }
    virtual void willPresentAlertView(AlertView&) {}
    virtual void didPresentAlertView(AlertView&) {}
    virtual void willDismiss(AlertView&, int index) { (void)index; }
    virtual void didDismiss(AlertView&, int index) { (void)index; }
};

class AlertView : public View {
public:
    // Button indexes: the cancel button, when given, is 0; the other buttons follow in order.
    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
              std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles);
    std::string className() const override { return "AlertView"; }

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    void setMessage(std::string m) { message_ = std::move(m); }
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    std::string buttonTitle(int index) const;
    int addButton(std::string title);
    int cancelButtonIndex() const { return cancelIndex_; }
    ViewRef accessoryView;
    std::weak_ptr<AlertViewDelegate> delegate;

    // Records the alert in the application; willPresent and didPresent follow on the next turn.
    void show();
    bool visible() const { return shown_ && !answered_; }
    bool isAnswered() const { return answered_; }
    int answeredIndex() const { return answeredIndex_; }   // -1 until answered
    // A person's press (or the harness): clickedButtonAtIndex, willDismiss, didDismiss.
    void press(int buttonIndex);
    // From code: only the two dismiss callbacks.
    void dismiss(int buttonIndex, bool animated);

    // Plain views for the Parts that look at an alert's parts.
    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<Label> messageLabel() const { return messageLabel_; }
    std::string displayedText() const override { return title_ + "\n" + message_; }
    void renderContent(cg::Context& ctx) const override;
    // The size the platform gives the box (270 points wide), and the size it needs at another width:
    // the title and message wrapped at that width, the buttons below them.
    cg::Size preferredSize() const;
    cg::Size preferredSize(double width) const;
    // The button under a point of the alert's own coordinates, or -1.
    int buttonAt(cg::Point p) const;

private:
    struct TextSizes {
        cg::Size title, message;
    };
    TextSizes textSizes(double width) const;
    cg::Rect buttonRect(int index) const;
    void finish(int index, bool pressed);
    std::string title_, message_;
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1;
    bool shown_ = false, answered_ = false;
    int answeredIndex_ = -1;
    std::shared_ptr<Label> titleLabel_, messageLabel_;
};

class ActionSheet;
struct ActionSheetDelegate {
    virtual ~ActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(ActionSheet&, int index) { (void)index; }
};

class ActionSheet : public View {
public:
    // Indexes: the other buttons in order, then destructive, then cancel (the platform's order).
    ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate, std::string cancel,
                std::string destructive, std::vector<std::string> others);
    std::string className() const override { return "ActionSheet"; }
    const std::string& title() const { return title_; }
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    std::string buttonTitle(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    int destructiveButtonIndex() const { return destructiveIndex_; }
    void showInView(View* view);
    bool visible() const { return shown_ && !answered_; }
    void press(int index);
    std::weak_ptr<ActionSheetDelegate> delegate;

private:
    std::string title_;
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1, destructiveIndex_ = -1;
    bool shown_ = false, answered_ = false;
};

}  // namespace ui
