#pragma once
// What the pop-ups share: their alert (titled "Vesk证券", one "确定" button), the picture buttons
// of their forms, and the mark of trade activity that keeps the automatic trade lock away while a
// person types.

#include <memory>
#include <string>

#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"

class EGetData;

namespace popup {

inline constexpr const char* kAlertTitle = "Vesk证券";

// Shows an alert with `message` and the one button "确定".
std::shared_ptr<ui::AlertView> showAlert(const std::string& message,
                                         std::weak_ptr<ui::AlertViewDelegate> delegate = {}, int tag = 0);

// A button on the pictures "queding3.png" (normal) and "queding4.png" (highlighted), black
// title in the system font of `fontSize`.
std::shared_ptr<ui::Button> pictureButton(const std::string& title, const cg::Rect& frame, int tag,
                                          double fontSize = 17);

// Opens a web address of a server's notice outside the application only after the person agrees:
// an alert names the address, "确定" opens it (http and https only), "取消" does nothing.
void confirmOpenURL(const std::string& address);
inline constexpr const char* kOpenURLText = "即将离开本程序打开以下链接:\r";

// The session state's jyhasoper, when there is a session state.
void markTradeActivity(const EGetData* hub);

}  // namespace popup
