#pragma once
// The code row of the fund and wealth-product forms. A code typed into the code field, or picked
// from the mode's list, becomes the form's chosen fund: its record, its company's account and its
// place in the list, with the name shown beside it.
//
//   m_code = FundCodeCompletion::make(hub, FundCodeCompletion::Family::Fund, FundCodeCompletion::List::Purchase,
//                                     jjdmText, nameLabel, nameWidth);
//   m_code->theDelegate = theDelegate;
//   m_code->dropped = [this] { ...clear the amount, referrer and own fields... };
//   m_code->shown = [this](const JjdmInfo* row) { ...the third row, or clear it for nullptr... };
//   m_code->next = [this] { amountText->becomeFirstResponder(); };
//   // and from the frame's field hooks: began, changed, cleared, ended; from the picker: the rest.
//
// Typing the sixth character ends editing 0.5 seconds later and moves the focus on; editing (or
// clearing) a code whose name is shown drops the choice at once. The chosen record and account are
// weak references into the session's lists, which a new answer may replace. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Model/JjInfo.h"
#include "Classes/Tools/KBCustomTextField.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Label.h"

class EGetData;
class DataVADDelegate;

class FundCodeCompletion : public std::enable_shared_from_this<FundCodeCompletion> {
public:
    static constexpr size_t kCodeLength = 6;
    static constexpr double kEndDelay = 0.5;
    static constexpr double kNameFont = 17, kMinNameFont = 10;
    static constexpr double kPickerWidth = 600, kPickerHeight = 296;

    // Funds read ClientInfo.jjinfos, products ClientInfo.lcinfos.
    enum class Family { Fund, Product };
    // The mode's list: every code, those open for purchase, those open for initial subscription,
    // the fixed-term products (looked up among the plans), or the codes the form holds
    // (`heldCodes`, titled by `heldTitle`; typed codes are looked up among all codes).
    enum class List { All, Purchase, Subscription, Plans, Held };

    static std::shared_ptr<FundCodeCompletion> make(std::weak_ptr<EGetData> hub, Family family, List list,
                                                     std::shared_ptr<KBCustomTextField> code,
                                                     std::shared_ptr<ui::Label> name, double nameWidth);

    // A form whose mode changes takes another family or list; the choice is forgotten.
    void setMode(Family family, List list);
    Family family() const { return m_family; }

    // ---- the code field (the form forwards its field hooks) ----
    void began();
    // A keystroke the field's check let through, before it lands in the field.
    void changed(ns::Range range16, const std::string& replacement);
    // The field's clear button.
    void cleared();
    // End of editing: a whole code is shown to the quote shell and looked up.
    void ended();
    // endJjEditing: the completion timer's end of editing; the focus then moves on.
    void endJjEditing();

    // ---- the list picker ----
    const char* pickerTitle() const { return m_family == Family::Fund ? "基金代码选择" : "产品代码选择"; }
    // The rows' titles (GetJjDescribe); the chosen record's row becomes the stored index.
    std::vector<std::string> pickerRows();
    // The picker opened: nothing picked yet.
    void pickerOpened();
    // A row turned to (negative: none).
    void picked(int32_t row);
    // OK: the picked row, or the first row when none was picked, becomes the choice.
    void pickerOk();

    // ---- the choice ----
    std::shared_ptr<JjdmInfo> chosen() const { return m_jjdminfo.lock(); }
    std::shared_ptr<JjZhInfo> account() const { return m_jjzhinfo.lock(); }
    // The chosen record's place in the mode's list (the picker's first row), -1 for none.
    int32_t index() const { return m_index; }
    bool editing() const { return m_bjjdmediting; }
    // Forgets the choice (the form's cleanscreen; the form clears the field texts itself).
    void clear();

    std::weak_ptr<DataVADDelegate> theDelegate;
    // The form's dependent fields: cleared when the choice is dropped by editing.
    std::function<void()> dropped;
    // The form's third row for a found record, or cleared (nullptr) for a code not found.
    std::function<void(const JjdmInfo*)> shown;
    // The field after the code (the amount, or the form's own).
    std::function<void()> next;
    // List::Held: the codes in picker order, and the picker's title of the code at a row.
    std::function<std::vector<std::string>()> heldCodes;
    std::function<std::string(size_t)> heldTitle;

private:
    FundCodeCompletion(std::weak_ptr<EGetData> hub, Family family, List list, std::shared_ptr<KBCustomTextField> code,
                       std::shared_ptr<ui::Label> name, double nameWidth);
    std::shared_ptr<JjInfo> container() const;
    ListRef<JjdmInfo> rows() const;
    void drop();
    void lookUp();
    std::shared_ptr<JjdmInfo> heldRow(int32_t row) const;
    void showName(const std::string& text);
    void endLater();

    std::weak_ptr<EGetData> m_hub;
    Family m_family;
    List m_list;
    std::shared_ptr<KBCustomTextField> m_code;
    std::shared_ptr<ui::Label> m_name;
    double m_nameWidth;
    std::weak_ptr<JjdmInfo> m_jjdminfo, m_tmpjjdminfo;
    std::weak_ptr<JjZhInfo> m_jjzhinfo;
    std::string m_selectedName;
    int32_t m_index = -1;
    bool m_bjjdmediting = false, m_bautonext = false;
    ns::TimerRef m_timer;
};
