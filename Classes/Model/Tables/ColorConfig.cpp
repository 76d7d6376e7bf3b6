/*
 * Copies one named style of a parsed colour document into the colour record. `applyColorStyle`
 * finds the style and hands its nodes one by one, in document order, to `applyNode`, which looks
 * the node's name up in constant tables of names and member pointers and writes the member found
 * there. Names that need more than a plain copy (the indicator array, the tint pair and the alpha
 * value) are handled between the two table searches. The record is changed in place, so it can be
 * filled with defaults beforehand, and a node with an unknown name changes nothing.
 */
#include "Classes/Model/Tables/ColorConfig.h"

#include <cstring>

#include "Classes/Model/Tables/XmlAttr.h"

namespace {

// Pairs a node name with the member it fills. The compiler checks the member pointer but not the
// text, so a misspelt name would simply never match. A plain colour added to the record needs a
// row in the table below, or no node will reach it.
struct ColorMember {
    const char* name;
    _COLORREF tagEMBCLRCFG::*member;
};

// Colour members filled from the node of the same name. HQ_FQHIGHTXTCOLOR has no node, the six
// indicator colours and the tint colour have their own rules.
constexpr ColorMember kColorMembers[] = {
    {"GridBackColor", &tagEMBCLRCFG::GridBackColor},
    {"GridLineColor", &tagEMBCLRCFG::GridLineColor},
    {"GridSelectBackColor", &tagEMBCLRCFG::GridSelectBackColor},
    {"GridSelectTextColor", &tagEMBCLRCFG::GridSelectTextColor},
    {"GridTitleTextColor", &tagEMBCLRCFG::GridTitleTextColor},
    {"GridTitleBackColor", &tagEMBCLRCFG::GridTitleBackColor},
    {"GridoddBackColor", &tagEMBCLRCFG::GridoddBackColor},
    {"GridevenBackColor", &tagEMBCLRCFG::GridevenBackColor},
    {"GridTitleArrowColor", &tagEMBCLRCFG::GridTitleArrowColor},
    {"Grid_Up_Color", &tagEMBCLRCFG::Grid_Up_Color},
    {"Grid_Down_Color", &tagEMBCLRCFG::Grid_Down_Color},
    {"Grid_Level_Color", &tagEMBCLRCFG::Grid_Level_Color},
    {"Grid_NoData_Color", &tagEMBCLRCFG::Grid_NoData_Color},
    {"Grid_CodeName_Color", &tagEMBCLRCFG::Grid_CodeName_Color},
    {"Grid_Volume_Color", &tagEMBCLRCFG::Grid_Volume_Color},
    {"Grid_Other_Color", &tagEMBCLRCFG::Grid_Other_Color},
    {"HQ_BACKCOLOR", &tagEMBCLRCFG::HQ_BACKCOLOR},
    {"HQ_AXISCOLOR", &tagEMBCLRCFG::HQ_AXISCOLOR},
    {"HQ_FXTHERICOLOR", &tagEMBCLRCFG::HQ_FXTHERICOLOR},
    {"HQ_TIMECOLOR", &tagEMBCLRCFG::HQ_TIMECOLOR},
    {"HQ_GRAPHCOLOR", &tagEMBCLRCFG::HQ_GRAPHCOLOR},
    {"HQ_KPCOLOR", &tagEMBCLRCFG::HQ_KPCOLOR},
    {"HQ_KNCOLOR", &tagEMBCLRCFG::HQ_KNCOLOR},
    {"HQ_KNCOLOR2", &tagEMBCLRCFG::HQ_KNCOLOR2},
    {"HQ_KNCOLOR3", &tagEMBCLRCFG::HQ_KNCOLOR3},
    {"HQ_LEVELCOLOR", &tagEMBCLRCFG::HQ_LEVELCOLOR},
    {"HQ_LEVELCOLOR2", &tagEMBCLRCFG::HQ_LEVELCOLOR2},
    {"HQ_BIGTITLECOLOR", &tagEMBCLRCFG::HQ_BIGTITLECOLOR},
    {"HQ_VOLCOLOR", &tagEMBCLRCFG::HQ_VOLCOLOR},
    {"HQ_SEGTXTCOLOR", &tagEMBCLRCFG::HQ_SEGTXTCOLOR},
    {"HQ_FQTXTCOLOR", &tagEMBCLRCFG::HQ_FQTXTCOLOR},
    {"HQ_MINECOLOR", &tagEMBCLRCFG::HQ_MINECOLOR},
    {"HQ_POPOVERBAKCOLOR", &tagEMBCLRCFG::HQ_POPOVERBAKCOLOR},
    {"ACTION_POPOVERBAKCOLOR", &tagEMBCLRCFG::ACTION_POPOVERBAKCOLOR},
    {"HQ_NOWLINECOLOR", &tagEMBCLRCFG::HQ_NOWLINECOLOR},
    {"HQ_JUNXIANCOLOR", &tagEMBCLRCFG::HQ_JUNXIANCOLOR},
    {"HQ_CCLCOLOR", &tagEMBCLRCFG::HQ_CCLCOLOR},
    {"HQ_CROSSCOLOR", &tagEMBCLRCFG::HQ_CROSSCOLOR},
    {"HQ_VAD_UPDOWNCOLOR", &tagEMBCLRCFG::HQ_VAD_UPDOWNCOLOR},
    {"ZX_ListTxtColor", &tagEMBCLRCFG::ZX_ListTxtColor},
    {"ZX_DrListTxtColor", &tagEMBCLRCFG::ZX_DrListTxtColor},
    {"ZX_ListSelectTxtColor", &tagEMBCLRCFG::ZX_ListSelectTxtColor},
    {"ZX_ListBackColor", &tagEMBCLRCFG::ZX_ListBackColor},
    {"ZX_ListSelecBackColor", &tagEMBCLRCFG::ZX_ListSelecBackColor},
    {"ZX_TxtColor", &tagEMBCLRCFG::ZX_TxtColor},
    {"ZX_BackColor", &tagEMBCLRCFG::ZX_BackColor},
    {"ZX_TABLEBackColor", &tagEMBCLRCFG::ZX_TABLEBackColor},
    {"ZX_PaomaTxtColor", &tagEMBCLRCFG::ZX_PaomaTxtColor},
    {"ZX_ViewBackColor", &tagEMBCLRCFG::ZX_ViewBackColor},
    {"F10_BAKCOLOR", &tagEMBCLRCFG::F10_BAKCOLOR},
    {"ZX_SepLinecolor", &tagEMBCLRCFG::ZX_SepLinecolor},
    {"Mine_TableBackColor", &tagEMBCLRCFG::Mine_TableBackColor},
    {"Mine_SepLinecolor", &tagEMBCLRCFG::Mine_SepLinecolor},
    {"Info_TableBackColor", &tagEMBCLRCFG::Info_TableBackColor},
    {"Info_SepLinecolor", &tagEMBCLRCFG::Info_SepLinecolor},
    {"SORT_BACKCOLOR", &tagEMBCLRCFG::SORT_BACKCOLOR},
    {"SORT_SELCOLOR", &tagEMBCLRCFG::SORT_SELCOLOR},
    {"SORT_ODDCOLOR", &tagEMBCLRCFG::SORT_ODDCOLOR},
    {"SORT_EVENCOLOR", &tagEMBCLRCFG::SORT_EVENCOLOR},
    {"SORT_TITLE_BACKCOLOR", &tagEMBCLRCFG::SORT_TITLE_BACKCOLOR},
    {"SORT_TITLE_TXTCOLOR", &tagEMBCLRCFG::SORT_TITLE_TXTCOLOR},
    {"SORT_NAME_COLOR", &tagEMBCLRCFG::SORT_NAME_COLOR},
    {"SORT_CODE_COLOR", &tagEMBCLRCFG::SORT_CODE_COLOR},
    {"SORT_SEPLINECOLOR", &tagEMBCLRCFG::SORT_SEPLINECOLOR},
    {"WT_CellBackColor", &tagEMBCLRCFG::WT_CellBackColor},
    {"WT_MENUCOLOR", &tagEMBCLRCFG::WT_MENUCOLOR},
    {"WT_FULLTITLECOLOR", &tagEMBCLRCFG::WT_FULLTITLECOLOR},
    {"WT_SPLINECOLOR", &tagEMBCLRCFG::WT_SPLINECOLOR},
    {"WT_TOOLBARTXTCOLOR", &tagEMBCLRCFG::WT_TOOLBARTXTCOLOR},
    {"WT_SDMMBACKCOLOR", &tagEMBCLRCFG::WT_SDMMBACKCOLOR},
    {"SYS_TableBackColor", &tagEMBCLRCFG::SYS_TableBackColor},
    {"SYS_TitleColor", &tagEMBCLRCFG::SYS_TitleColor},
    {"SYS_TxtColor", &tagEMBCLRCFG::SYS_TxtColor},
    {"SYS_POPOVERBAKCOLOR", &tagEMBCLRCFG::SYS_POPOVERBAKCOLOR},
    {"SYS_SEPLINECOLOR", &tagEMBCLRCFG::SYS_SEPLINECOLOR},
    {"KEYBOARD_BACKCOLOR", &tagEMBCLRCFG::KEYBOARD_BACKCOLOR},
    {"KEYBOARD_SELCOLOR", &tagEMBCLRCFG::KEYBOARD_SELCOLOR},
    {"KEYBOARD_TXTCOLOR", &tagEMBCLRCFG::KEYBOARD_TXTCOLOR},
    {"KEYBOARD_HIGHTXTCOLOR", &tagEMBCLRCFG::KEYBOARD_HIGHTXTCOLOR},
    {"portrait_txtcolor", &tagEMBCLRCFG::portrait_txtcolor},
};

// The same pairing for `int32_t` members. It is a separate type because a pointer to a colour
// member and a pointer to an integer member cannot share one field.
struct NumberMember {
    const char* name;
    int32_t tagEMBCLRCFG::*member;
};

// Style numbers filled from the node's "value".
constexpr NumberMember kNumberMembers[] = {
    {"nhqsegstyle", &tagEMBCLRCFG::nstyle},
    {"nsysbarstyle", &tagEMBCLRCFG::nsysbarstyle},
    {"njybarstyle", &tagEMBCLRCFG::njybarstyle},
    {"nzxbarstyle", &tagEMBCLRCFG::nzxbarstyle},
    {"portrait_nliststyle", &tagEMBCLRCFG::portrait_nliststyle},
};

// The position in this list is the index into `HQ_ZBCOLOR`, so the order matters here, unlike in
// the member tables: "HQ_ZBCOLOR3" stands at position 2 and fills `HQ_ZBCOLOR[2]`.
constexpr const char* kIndicatorColors[] = {"HQ_ZBCOLOR1", "HQ_ZBCOLOR2", "HQ_ZBCOLOR3",
                                            "HQ_ZBCOLOR4", "HQ_ZBCOLOR5", "HQ_ZBCOLOR6"};

// The file's colours carry no opacity of their own, so each one is made opaque with the fixed 1. A
// node with R=255, G=128, B=0 gives {255, 128, 0, 1}.
_COLORREF colorOf(const ns::XMLNode& node) {
    return {GetAttrbuteIntValue(node, "R"), GetAttrbuteIntValue(node, "G"), GetAttrbuteIntValue(node, "B"), 1};
}

// Applies one node to at most one member: each branch that recognises the name returns, including
// the tint branches that decide not to write.
void applyNode(tagEMBCLRCFG& cfg, const ns::XMLNode& node, double systemVersion) {
    const std::string name = GetAttributeStringValue(node, "name");
    // Whole names are compared, so "HQ_KNCOLOR" does not catch "HQ_KNCOLOR2" and the order of the
    // rows has no effect on the result.
    for (const auto& m : kColorMembers)
        if (name == m.name) {
            cfg.*m.member = colorOf(node);
            return;
        }
    // The bound 6 must agree with both the name list and the length of the `HQ_ZBCOLOR` array; a
    // larger one would run past their ends.
    for (int i = 0; i < 6; ++i)
        if (name == kIndicatorColors[i]) {
            cfg.HQ_ZBCOLOR[i] = colorOf(node);
            return;
        }
    // A style may hold both tint nodes. The two conditions exclude each other, so whichever node
    // comes first, just one of them can write: version 7.0 takes this one and 6.1 takes the next.
    // If the style holds only the node for the other side of 7.0, the tint keeps the value it had.
    if (name == "Zx_SegTintColor7") {
        if (systemVersion >= 7.0) cfg.Zx_SegTintColor = colorOf(node);
        return;
    }
    if (name == "Zx_SegTintColor") {
        if (systemVersion < 7.0) cfg.Zx_SegTintColor = colorOf(node);
        return;
    }
    // Stands apart from the number table because the member is a float: the value is read as an
    // integer and then converted.
    if (name == "HQ_FXTHERIALPHA") {
        cfg.HQ_FXTHERIALPHA = static_cast<float>(GetAttrbuteIntValue(node, "value"));
        return;
    }
    for (const auto& m : kNumberMembers)
        if (name == m.name) {
            // The node name and the member name need not agree: "nhqsegstyle" fills `nstyle`.
            cfg.*m.member = GetAttrbuteIntValue(node, "value");
            return;
        }
}

}  // namespace

namespace model {

bool applyColorStyle(tagEMBCLRCFG& cfg, const ns::XMLDocument& doc, const std::string& style, double version) {
    for (const auto& nodes : doc.nodesForXPath("//colors/Nodes")) {
        // A style of another name is passed over before any of its nodes is applied, so a search
        // that ends in false leaves `cfg` untouched.
        if (GetAttributeStringValue(nodes, "style") != style) continue;
        for (const auto& node : nodes.nodesForXPath("./Node")) applyNode(cfg, node, version);
        // Stops at the first match, so a second `Nodes` element with the same style name is not
        // merged in. A matching style without nodes still answers true.
        return true;
    }
    return false;
}

}  // namespace model
