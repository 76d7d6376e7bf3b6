#pragma once
// The colour record of the screens and its loader from the shipped colour file colorset.xml.
//
// colorset.xml holds named styles: any number of `colors` elements, each with `Nodes style="..."`
// children holding `Node name="..."` elements with R, G, B (colours) or value (style numbers and
// HQ_FXTHERIALPHA). A member takes the node of its own name; a later node overwrites an earlier one.

#include <cstdint>
#include <string>

namespace ns {
class XMLDocument;
}

// One colour: red, green and blue 0-255 (-1 in any of them means no colour), and the opacity
// handed unchanged to the display colour (1 opaque, 0 transparent).
struct _COLORREF {
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
    int32_t alpha = 0;
    bool operator==(const _COLORREF&) const = default;
};

// The 89 members, in this order.
struct tagEMBCLRCFG {
    int32_t nstyle = 0;
    _COLORREF GridBackColor, GridLineColor, GridSelectBackColor, GridSelectTextColor, GridTitleTextColor,
        GridTitleBackColor, GridoddBackColor, GridevenBackColor, GridTitleArrowColor, Grid_Up_Color, Grid_Down_Color,
        Grid_Level_Color, Grid_NoData_Color, Grid_CodeName_Color, Grid_Volume_Color, Grid_Other_Color;
    _COLORREF HQ_BACKCOLOR, HQ_AXISCOLOR, HQ_FXTHERICOLOR;
    float HQ_FXTHERIALPHA = 0;
    _COLORREF HQ_TIMECOLOR, HQ_GRAPHCOLOR, HQ_KPCOLOR, HQ_KNCOLOR, HQ_KNCOLOR2, HQ_KNCOLOR3, HQ_LEVELCOLOR,
        HQ_LEVELCOLOR2, HQ_BIGTITLECOLOR;
    _COLORREF HQ_ZBCOLOR[6];
    _COLORREF HQ_VOLCOLOR, HQ_SEGTXTCOLOR, HQ_FQTXTCOLOR, HQ_FQHIGHTXTCOLOR, HQ_MINECOLOR, HQ_POPOVERBAKCOLOR,
        ACTION_POPOVERBAKCOLOR, HQ_NOWLINECOLOR, HQ_JUNXIANCOLOR, HQ_CCLCOLOR, HQ_CROSSCOLOR, HQ_VAD_UPDOWNCOLOR;
    _COLORREF ZX_ListTxtColor, ZX_DrListTxtColor, ZX_ListSelectTxtColor, ZX_ListBackColor, ZX_ListSelecBackColor,
        ZX_TxtColor, ZX_BackColor, ZX_TABLEBackColor, ZX_PaomaTxtColor, ZX_ViewBackColor, Zx_SegTintColor;
    _COLORREF F10_BAKCOLOR, ZX_SepLinecolor, Mine_TableBackColor, Mine_SepLinecolor, Info_TableBackColor,
        Info_SepLinecolor;
    _COLORREF SORT_BACKCOLOR, SORT_SELCOLOR, SORT_ODDCOLOR, SORT_EVENCOLOR, SORT_TITLE_BACKCOLOR,
        SORT_TITLE_TXTCOLOR, SORT_NAME_COLOR, SORT_CODE_COLOR, SORT_SEPLINECOLOR;
    _COLORREF WT_CellBackColor, WT_MENUCOLOR, WT_FULLTITLECOLOR, WT_SPLINECOLOR, WT_TOOLBARTXTCOLOR,
        WT_SDMMBACKCOLOR;
    _COLORREF SYS_TableBackColor, SYS_TitleColor, SYS_TxtColor, SYS_POPOVERBAKCOLOR, SYS_SEPLINECOLOR;
    int32_t nsysbarstyle = 0;
    _COLORREF KEYBOARD_BACKCOLOR, KEYBOARD_SELCOLOR, KEYBOARD_TXTCOLOR, KEYBOARD_HIGHTXTCOLOR;
    int32_t njybarstyle = 0;
    int32_t nzxbarstyle = 0;
    int32_t portrait_nliststyle = 0;
    _COLORREF portrait_txtcolor;
};

// One font of the font record.
struct tagMYFONT {
    float m_fSize = 0;
    bool m_bBold = false;
    bool m_bUnderLine = false;
};

// The font record; nothing fills it.
struct tagEMBFONTCFG {
    tagMYFONT FontTopBar, FontDlgTilte, FontHqTitle, FontHqNormal, FontHqpmTitle, FontHqpmCont, FontJycxTitle,
        FontJycxCont, FontCtrl, FontZxCont;
};

namespace model {

// Loads the named style (case-sensitive; the first `Nodes` of that name) from a parsed colour file
// into `cfg`. The tint colour takes "Zx_SegTintColor7" from system version 7.0 on and
// "Zx_SegTintColor" below it. Members without a node keep their values. False when the style is
// not in the document.
bool applyColorStyle(tagEMBCLRCFG& cfg, const ns::XMLDocument& doc, const std::string& style, double systemVersion);

}  // namespace model
