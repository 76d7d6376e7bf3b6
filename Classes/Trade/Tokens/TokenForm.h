#pragma once
// What the two dynamic-token views share: rows 50 points high shown only in the host's full mode
// (WTtag 2), the list fitted once to its rows plus a blank band below them, one field style for the
// token passwords (shown as typed: they change every minute and are useless once used), the server's
// confirmation (field 149) in an alert, and refusals shown only when the server numbers them
// negative (its own errors and time-outs; the others are notices the server does not want shown).

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Trade/Secondary/RowForm.h"

class EGetData;

class TokenForm : public RowForm {
public:
    static constexpr double kRowHeight = 50;
    // The host's mode: the rows show only in the full mode.
    static constexpr int32_t kFullMode = 2;
    // The modes of the change request (F1210).
    static constexpr int16_t kSafeMode = 3;
    static constexpr int32_t kConfirmationField = 149;

    int32_t WTtag = 0;

    // The row's caption shrinks to the left margin (the trade screen's is narrower than seven
    // characters at the list's size).
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    static constexpr int kCaptionTag = 40;

protected:
    // What both views' initWithFram:leftBlank:theWidth:theTag:withStyle:withTitleflag:withWttag:getdata:
    // do: the tag, the host's mode and the hub, then the view's own building.
    template <class View>
    static std::shared_ptr<View> made(const cg::Rect& frame, double leftBlank, double width, int32_t tag, bool titleflag,
                                      int32_t wtTag, std::weak_ptr<EGetData> hub) {
        auto v = std::make_shared<View>(frame, leftBlank, width);
        v->setTag(tag);
        v->WTtag = wtTag;
        v->setEGetData(std::move(hub));
        static_cast<TokenForm&>(*v).build(titleflag);
        return v;
    }
    virtual void build(bool titleflag) = 0;
    // `band`: the blank height the fitted list keeps below its rows (10 more before system 7).
    TokenForm(const cg::Rect& frame, double leftBlank, double width, double band);

    bool fullMode() const { return WTtag == kFullMode; }
    // A token password entry (centred, the Done key, clear button while editing).
    std::shared_ptr<KBCustomTextField> tokenField(int keyboardType);
    // Rows listed again and the list (and the backdrop down to its end) fitted to them. Not
    // from a cell's building: a table resized while it builds a row builds that row twice.
    void refit();
    // The alert of an answer: the server's confirmation, or its refusal when numbered negative.
    void confirmed(const ParseRecv& answer);
    void refused(const ParseRecv& answer);

private:
    double m_band;
};
