#pragma once
// The base of the pop-up controllers whose fields are KBCustomTextFields: a "确定" key on the
// number pad while a field is edited, and turning with the device in every orientation.

#include "Classes/Tools/KBCustomTextField.h"
#include "platform/uikit/Navigation.h"

class KBFieldPopup : public ui::NavigationController, public KBReturnKeyDelegate {
public:
    bool shouldAutorotate() const override { return true; }
    int supportedInterfaceOrientations() const override { return 30; }
};
