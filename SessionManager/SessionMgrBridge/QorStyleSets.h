// The shared style sets: which colour, size and font a named item of a named group has, read from
// XML files of the skins and the home folder.
//   QorColorCfg  one skin of the utility class's skin list.
//   QorColorSet  the colours of every skin ("<skin folder>/<folderName>/color_set.xml").
//   QorSizeSet   sizes and fonts ("syscfg/size_set.xml" or "syscfg/size_set_big.xml", and
//                "syscfg/fontfamily.xml"), values chosen by the class of the device's screen.
// An item missing from an existing group is taken from the group "Default"; a missing group is
// never replaced by it. Missing or damaged files leave empty sets: white, 0, the system font, false.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/uikit/Color.h"
#include "platform/uikit/Font.h"

class QorColorCfg {
public:
    std::string folderName;
    std::string name;
    std::string webColor;
    int64_t qorCoreScheme = 0;
};

class QorColorSet {
public:
    static QorColorSet& sharedInstance();
    // Empty, then one entry per skin of the utility class's list, in list order.
    void initialize();
    // Appends the colours of one skin. A skin whose file cannot be read gets an empty entry, so the
    // skins after it keep their scheme numbers.
    void initXML(const std::string& folderName);

    ui::Color GetColor(const std::string& group, const std::string& item) const;
    ui::Color GetColor(const std::string& group, const std::string& item, uint64_t scheme) const;
    bool ColorExist(const std::string& group, const std::string& item) const;
    bool ColorExist(const std::string& group, const std::string& item, uint64_t scheme) const;
    std::string getColorJsonString() const;
    size_t skinCount() const { return m_ColorOriDict.size(); }

private:
    std::vector<std::map<std::string, std::map<std::string, ui::Color>>> m_ColorDict;
    std::vector<ns::DictRef> m_ColorOriDict;
};

class QorSizeSet {
public:
    // The screen classes: phones by their longer side (A below 568, B 568, C 667, D 736, E 812),
    // F for every other phone and every tablet.
    enum class ScreenClass { A, B, C, D, E, F };
    static ScreenClass ClassOf(bool phone, double longerSide);
    static ScreenClass CurrentClass();

    static QorSizeSet& sharedInstance();
    void initialize();
    void ReLoad(bool big);
    void initXML(bool big);
    void initFontFamilyXML();

    double GetFValue(const std::string& group, const std::string& item, double em0, double em1, double em2,
                     double em3) const;
    double GetFont(const std::string& group, const std::string& item) const;
    double GetSize(const std::string& group, const std::string& item) const;
    double GetImgSize(const std::string& group, const std::string& item) const;
    double GetSizeByHeight(const std::string& group, const std::string& item) const;
    double GetFontScale() const;
    ui::Font GetFont2(const std::string& group, const std::string& item) const;
    ui::Font GetFontWithSize(const std::string& group, const std::string& item, double size) const;
    ui::Font GetBoldFont(const std::string& group, const std::string& item) const;
    ui::Font GetBoldFonttWithSize(const std::string& group, const std::string& item, double size) const;
    bool isFontBold(const std::string& group, const std::string& item) const;
    std::string getSizeJsonString() const;

    double font_em[5] = {}, size_em[5] = {}, imgsize_em[5] = {};

private:
    ns::DictRef Item(const std::string& group, const std::string& item) const;
    ui::Font FamilyFont(const std::string& group, const std::string& item, double size, bool withSize) const;

    ns::DictRef m_IValueDict = ns::Dictionary::make();
    ns::DictRef m_FontFamilyDict = ns::Dictionary::make();
};
