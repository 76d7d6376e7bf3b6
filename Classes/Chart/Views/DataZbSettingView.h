#pragma once
// DataZbSettingView: the panel on which the user sets the parameters of the K-line chart's
// indicator (types 0-20), its volume averages (21) or its price averages (22): up to four rows of
// label, three-digit field and stepper, "默认参数" and "确   定". It sits hidden at the y it was
// made with and slides 520 points up when shown. "确   定" checks every visible row against the
// type's range before it hands the four values to the delegate; a refused row is named in an alert
// and gets the focus back.

#include <array>
#include <memory>
#include <string>

#include "Classes/Chart/Views/DataFxtComponent.h"
#include "Classes/Tools/CustomSlider.h"
#include "Classes/Tools/KBCustomTextField.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

class DataZbSettingView : public ui::View, public ui::TextFieldDelegate, public KBCustomTextFieldDelegate,
                          public CustomSpinDelegate, public ui::AlertViewDelegate {
public:
    static constexpr float kChangeY = 520;
    // Title, row labels (empty: no row) of each type 0-22.
    struct TypeTexts {
        const char* title;
        std::array<const char*, 4> rows;
    };
    static const std::array<TypeTexts, 23> kTypeTexts;
    static const std::array<std::array<int16_t, 4>, 23> kDefaults;

    explicit DataZbSettingView(const cg::Rect& frame);
    // initWithFrame:data:
    static std::shared_ptr<DataZbSettingView> initWithFrame(const cg::Rect& frame, std::weak_ptr<EGetData> hub);
    std::string className() const override { return "DataZbSettingView"; }

    void setFrame(const cg::Rect& frame) override;
    void showZbLabelName(int16_t type);
    void showZbBase();
    void setViewHide(bool hide);
    int16_t getDefaultParamWithZbType(int16_t type, int index);
    void showZbdefaultParmaWithZbType(int16_t type);
    int16_t getMaxWithIndex(int index);
    int16_t getMinWithIndex(int index);
    // False (after the alert) when a visible row is empty or out of its range.
    bool checkParam();
    void closeClick();
    void defaultClick();
    void okClick();
    void OnSpinClicked(CustomSpin& spin, bool up) override;
    void onButton();

    // Text field and alert answers.
    void didBeginEditing(ui::TextField& field) override;
    bool shouldReturn(ui::TextField& field) override;
    bool shouldChangeCharacters(ui::TextField& field, ns::Range range, const std::string& text) override;
    void keyboardShow(KBCustomTextField& field) override { (void)field; }
    void keyboardHide(KBCustomTextField& field) override { (void)field; }
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;

    cg::Rect viewFrame;
    float forgineY = 0;
    float changeY = kChangeY;
    bool isHide = false;
    std::weak_ptr<EGetData> eGetData;
    int16_t m_nZbType = 0;
    std::array<int16_t, 4> m_nParam{};
    std::array<int16_t, 4> nMax{80, 80, 80, 80}, nMin{2, 2, 2, 2};
    int textIndex = 0;
    std::shared_ptr<ui::ImageView> backimageView;
    std::shared_ptr<ui::Label> titleLabel;
    std::array<std::shared_ptr<ui::Label>, 4> zbLabel;
    std::array<std::shared_ptr<KBCustomTextField>, 4> zbText;
    std::array<std::shared_ptr<CustomSpin>, 4> zbSpin;
    std::shared_ptr<ui::Button> rightBtn, OKBtn, defaultBtn;
    std::weak_ptr<DataZbSettingDelegate> theDelegate;

private:
    void layoutLabel();
    int rowOf(const ui::View& v) const;
    void endEditing(int row);
    void readFields();
    std::shared_ptr<Zbxxmx> definition(int16_t type) const;
    bool rowVisible(int row) const;
    std::shared_ptr<DataZbSettingView> self();
};
