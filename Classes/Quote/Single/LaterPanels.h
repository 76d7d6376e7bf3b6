#pragma once
// The single-stock screen's panels that later work builds in full: the news text panel and the
// info-mine panel. Each keeps the state and calls the screen relies on; the
// text panel already shows its title, time and text. Each is replaced by the full class of the
// same name when it lands.

#include <memory>
#include <optional>
#include <string>

#include "Classes/Net/EGetData.h"
#include "Classes/Quote/Single/DataFulltickComponent.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TextView.h"

class DataTextComponent : public ui::View {
public:
    static std::shared_ptr<DataTextComponent> make(const cg::Rect& frame, std::weak_ptr<EGetData> hub);
    explicit DataTextComponent(const cg::Rect& frame) : ui::View(frame) {}
    std::string className() const override { return "DataTextComponent"; }
    void setFrame(const cg::Rect& frame) override;
    // setTheText:TitleString:TimeString: (a missing part shows empty).
    void setTheText(const std::optional<std::string>& text, const std::optional<std::string>& title,
                    const std::optional<std::string>& time);
    std::shared_ptr<ui::Label> titleLabel, timeLabel;
    std::shared_ptr<ui::TextView> textView;
};

class DataMineComponent : public ui::View {
public:
    static std::shared_ptr<DataMineComponent> make(const cg::Rect& frame, std::weak_ptr<EGetData> hub);
    explicit DataMineComponent(const cg::Rect& frame) : ui::View(frame) {}
    std::string className() const override { return "DataMineComponent"; }
    void getMineData() { ++loads; }
    int loads = 0;
};
