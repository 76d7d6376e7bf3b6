#pragma once
// Synchronising the token card's clock with the server: the two passwords the card shows one after
// the other (about a minute apart) go out together (kind 107, operation 2); neither may be empty.

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Trade/Tokens/TokenForm.h"
#include "platform/uikit/TextView.h"

class EGetData;

class ETlptbView : public TokenForm {
public:
    static constexpr int32_t kKind = 107;
    static constexpr int16_t kSync = 2;
    static constexpr int kFirstEmptyTag = 1, kSecondEmptyTag = 2;
    static constexpr double kExplanationHeight = 240;
    static const char* const kExplanation;

    // initWithFram:leftBlank:theWidth:theTag:withStyle:WithTitleflag:withWttag:getdata:
    static std::shared_ptr<ETlptbView> make(const cg::Rect& frame, double leftBlank, double width, int32_t tag,
                                            int64_t style, bool titleflag, int32_t wtTag, std::weak_ptr<EGetData> hub);
    ETlptbView(const cg::Rect& frame, double leftBlank, double width);
    std::string className() const override { return "ETlptbView"; }

    std::string tipString;
    std::shared_ptr<ui::TextView> tipTextView;
    std::shared_ptr<KBCustomTextField> lptbText1, lptbText2;
    bool bInputFlag = true;
    int32_t lasttag = 0;
    bool m_btitleflag = false;

    void onviewWillAppear(bool animated) override;
    // The button row's "取 消" has a red title here.
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;

protected:
    void build(bool titleflag) override;
    std::vector<Row> formRows() override;
    // excuteFunc: the checks, then the request.
    void submit() override;
    int32_t returnCode() const override { return kKind; }
};
