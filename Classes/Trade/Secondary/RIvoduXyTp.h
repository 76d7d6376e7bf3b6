#pragma once
// The credit-account voting form of both trade screens (menu function 6726, tag 8174): the credit
// shareholder account, the voting code of the security (looked up once it has six digits, and the
// account of its market chosen), the proposal code, the voting method and either the number of
// votes (cumulative voting) or the opinion (ballot voting). No request for a vote exists in the
// system, so confirming sends nothing; the inputs such a request would draw on are kept.

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Model/GdInfo.h"
#include "Classes/Trade/Secondary/RowForm.h"

class EGetData;

class RIvoduXyTp : public RowForm {
public:
    static constexpr int32_t kInfoKind = 62, kCloseCode = 8174;
    enum Picker : int32_t { Account = 0, Method = 1, Opinion = 2 };
    static constexpr const char* kMethods[] = {"积累投票制", "表决制"};
    static constexpr const char* kOpinions[] = {"同意", "反对", "弃权"};

    // initWithFram:leftBlank:theWidth:withStyle:withTitleflag:floatheight:
    static std::shared_ptr<RIvoduXyTp> make(const cg::Rect& frame, double leftBlank, double width, int32_t style,
                                            bool titleflag, double floatheight, std::weak_ptr<EGetData> hub);
    RIvoduXyTp(const cg::Rect& frame, double leftBlank, double width);
    std::string className() const override { return "RIvoduXyTp"; }

    void onviewWillAppear(bool animated) override;
    // Empties the voting and the proposal code; the votes, the last code and the choices stay.
    void cleanscreen() override;
    void QueryGpInfo();

    std::shared_ptr<ui::Label> zjzhLabel, gddmLabel, tpyaLabel, bjyjLabel;
    std::shared_ptr<KBCustomTextField> tpdmtext, yadmtext, tppstext;
    int32_t nxygdIndex = 0, ntpyaindex = 0, nbjyjindex = 0;
    std::shared_ptr<GdmxInfo> m_xygdmx;
    std::string lastzqdm;
    int32_t m_setcode = 0;

protected:
    std::vector<Row> formRows() override;
    int32_t returnCode() const override { return kCloseCode; }
    // doxytp: the vote has no request to send.
    void submit() override {}
    std::vector<std::string> pickerRows(int32_t kind) const override;
    void pickerChosen(int32_t kind, int32_t row) override;
    FieldCheck fieldCheck(const KBCustomTextField& field) const override;
    void fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) override;
    void fieldEnded(KBCustomTextField& field) override;
    bool fieldShown(const KBCustomTextField& field) const override;

private:
    void build();
    void choose(const std::shared_ptr<GdmxInfo>& gd, int32_t index);
    // The security's answer is in: the credit account of its market.
    void lookedUp();
};
