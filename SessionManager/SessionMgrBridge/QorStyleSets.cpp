/*
 * Loads colours, sizes and font families from XML into tables of groups and items, and answers
 * lookups from them. Colours sit in two parallel vectors indexed by the skin scheme: converted
 * colours for drawing and the original attribute texts for the JSON export. Sizes sit in one table
 * beside three rows of factors; a lookup finds the item, then picks a value or factor by screen
 * class, and a font lookup goes on to a named family or the system font. The first use of a set
 * loads it, so QorUtil needs its skin list before the colour set is first asked for.
 */
#include "SessionManager/SessionMgrBridge/QorStyleSets.h"

#include <algorithm>

#include "SessionManager/SessionMgrBridge/QorUtil.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/uikit/Device.h"

namespace {

// An absent attribute and an empty one both read as "", so callers test for either with empty().
std::string StyleAttr(const ns::XMLNode& node, const char* name) { return node.attribute(name).value_or(""); }

}  // namespace

// ---- colours ---------------------------------------------------------------------------------------

QorColorSet& QorColorSet::sharedInstance() {
    // The static's initialiser runs once, even when threads arrive together, and returns after
    // initialize(), so no caller sees a half-loaded set. The object is never deleted, which keeps
    // the reference good until the process ends.
    static QorColorSet* set = [] {
        auto* s = new QorColorSet;
        s->initialize();
        return s;
    }();
    return *set;
}

void QorColorSet::initialize() {
    // Both vectors are emptied here and grow together in initXML, so one scheme number finds the
    // same skin in each.
    m_ColorDict.clear();
    m_ColorOriDict.clear();
    for (const auto& skin : QorUtil::GetAllSkinCfg())
        if (skin) initXML(skin->folderName);
}

void QorColorSet::initXML(const std::string& folderName) {
    std::map<std::string, std::map<std::string, ui::Color>> colors;
    auto original = ns::Dictionary::make();
    const std::optional<ns::XMLDocument> doc = ns::XMLDocument::load(QorUtil::GetSkinPath() + "/" + folderName + "/color_set.xml");
    // Without a document the node list is empty, which skips the parsing but not the two
    // push_backs at the end.
    const std::vector<ns::XMLNode> nodes = doc ? doc->nodesForXPath("/Nodes") : std::vector<ns::XMLNode>();
    if (!nodes.empty()) {
        for (const ns::XMLNode& group : nodes.front().children()) {
            const std::string groupName = group.name();
            if (groupName.empty()) continue;
            // The group enters the map here even if none of its items turns out usable. It then
            // counts as existing, and GetColor goes on to "Default" for its items.
            auto& items = colors[groupName];
            auto originals = ns::Dictionary::make();
            for (const ns::XMLNode& item : group.children()) {
                const std::string name = StyleAttr(item, "name"), r = StyleAttr(item, "R"), g = StyleAttr(item, "G"), b = StyleAttr(item, "B");
                // A colour needs its name and all three channels; only the opacity may be absent,
                // and then the colour is opaque.
                if (name.empty() || r.empty() || g.empty() || b.empty()) continue;
                const std::string opacity = StyleAttr(item, "Opacity");
                const double alpha = opacity.empty() ? 1.0 : ns::Value(opacity).doubleValue();
                // Channels run from 0 to 255 in the file and from 0 to 1 in a colour: R 255, G 51,
                // B 0 becomes 1, 0.2, 0. The opacity is taken as it stands, without the division.
                items[name] = ui::Color(ns::Value(r).doubleValue() / 255, ns::Value(g).doubleValue() / 255,
                                        ns::Value(b).doubleValue() / 255, alpha);
                // The export keeps the texts as written, not the converted numbers. Opacity is set
                // even when empty, so each item has the same four keys.
                auto texts = ns::Dictionary::make();
                texts->setObject(r, "R");
                texts->setObject(g, "G");
                texts->setObject(b, "B");
                texts->setObject(opacity, "Opacity");
                originals->setObject(ns::Value(texts), name);
            }
            original->setObject(ns::Value(originals), groupName);
        }
    }
    // A skin that could not be read still takes its place, so later skins keep their numbers.
    m_ColorDict.push_back(std::move(colors));
    m_ColorOriDict.push_back(original);
}

ui::Color QorColorSet::GetColor(const std::string& group, const std::string& item) const {
    // The scheme is asked for at each call and not kept, so a change of skin shows at the next
    // lookup without a reload.
    return GetColor(group, item, QorUtil::GetSkinScheme());
}

ui::Color QorColorSet::GetColor(const std::string& group, const std::string& item, uint64_t scheme) const {
    // The scheme is unsigned, so a negative setting arrives as a huge number and this one test
    // covers both ends of the range.
    if (scheme >= m_ColorDict.size()) return ui::Color::white();
    const auto& skin = m_ColorDict[scheme];
    const auto g = skin.find(group);
    if (g == skin.end()) return ui::Color::white();
    if (const auto it = g->second.find(item); it != g->second.end()) return it->second;
    if (const auto d = skin.find("Default"); d != skin.end())
        if (const auto it = d->second.find(item); it != d->second.end()) return it->second;
    return ui::Color::white();
}

bool QorColorSet::ColorExist(const std::string& group, const std::string& item) const {
    return ColorExist(group, item, QorUtil::GetSkinScheme());
}

bool QorColorSet::ColorExist(const std::string& group, const std::string& item, uint64_t scheme) const {
    // Unlike GetColor, this test does not turn to "Default": it can be false for an item that
    // GetColor still finds a colour for.
    if (scheme >= m_ColorDict.size()) return false;
    const auto& skin = m_ColorDict[scheme];
    const auto g = skin.find(group);
    return g != skin.end() && g->second.count(item) != 0;
}

std::string QorColorSet::getColorJsonString() const {
    const uint64_t scheme = QorUtil::GetSkinScheme();
    if (scheme >= m_ColorOriDict.size()) return "";
    return ns::JSON::write(ns::Value(m_ColorOriDict[scheme])).value_or("");
}

// ---- sizes and fonts -------------------------------------------------------------------------------

QorSizeSet::ScreenClass QorSizeSet::ClassOf(bool phone, double longerSide) {
    if (!phone) return ScreenClass::F;
    // Apart from the first test the lengths must match exactly. A phone of 896 matches none of
    // them and shares class F with the tablets.
    if (longerSide < 568) return ScreenClass::A;
    if (longerSide == 568) return ScreenClass::B;
    if (longerSide == 667) return ScreenClass::C;
    if (longerSide == 736) return ScreenClass::D;
    if (longerSide == 812) return ScreenClass::E;
    return ScreenClass::F;
}

QorSizeSet::ScreenClass QorSizeSet::CurrentClass() {
    // Taking the longer side keeps the class the same in both orientations: 375 by 667 and 667 by
    // 375 both give C.
    const cg::Rect bounds = ui::Screen::main().bounds();
    return ClassOf(ui::Device::current().userInterfaceIdiom() == 0, std::max(bounds.size.width, bounds.size.height));
}

QorSizeSet& QorSizeSet::sharedInstance() {
    static QorSizeSet* set = [] {
        auto* s = new QorSizeSet;
        s->initialize();
        return s;
    }();
    return *set;
}

void QorSizeSet::initialize() {
    // The set starts with the normal size file; ReLoad(true) changes to the big one later.
    initXML(false);
    initFontFamilyXML();
}

void QorSizeSet::ReLoad(bool big) {
    initXML(big);
    initFontFamilyXML();
}

void QorSizeSet::initXML(bool big) {
    // The table is replaced before the file is opened, so a failed load leaves no sizes of the
    // previous file behind. The factors are not reset here and survive such a failure.
    m_IValueDict = ns::Dictionary::make();
    const std::string path = QorUtil::GetHomePath() + (big ? "/syscfg/size_set_big.xml" : "/syscfg/size_set.xml");
    const std::optional<ns::XMLDocument> doc = ns::XMLDocument::load(path);
    if (!doc) return;
    static constexpr const char* kKeys[] = {"Ivalue", "Ivalue0", "Ivalue1", "Ivalue2", "Ivalue3",
                                            "Ivalue4", "Ivalue5", "Bold"};
    if (const auto nodes = doc->nodesForXPath("/Root/Nodes"); !nodes.empty()) {
        for (const ns::XMLNode& group : nodes.front().children()) {
            auto items = ns::Dictionary::make();
            for (const ns::XMLNode& item : group.children()) {
                const std::string name = StyleAttr(item, "name");
                if (name.empty()) continue;
                auto values = ns::Dictionary::make();
                // Empty attributes are left out, so a key's presence means a value was given.
                // GetFValue relies on this when it asks for "Ivalue".
                for (const char* key : kKeys)
                    if (const std::string v = StyleAttr(item, key); !v.empty()) values->setObject(v, key);
                items->setObject(ns::Value(values), name);
            }
            m_IValueDict->setObject(ns::Value(items), group.name());
        }
    }
    // The pairs point at the member arrays themselves, so the loop below fills the fields
    // directly.
    const std::pair<const char*, double*> rates[] = {
        {"/Root/Rate/IOS/Font", font_em}, {"/Root/Rate/IOS/Size", size_em}, {"/Root/Rate/IOS/ImgSize", imgsize_em}};
    for (const auto& [xpath, factors] : rates) {
        const auto nodes = doc->nodesForXPath(xpath);
        // A row whose element is missing keeps the factors it had; before the first load these are
        // zeros.
        if (nodes.empty()) continue;
        for (int i = 0; i < 5; ++i)
            factors[i] = ns::Value(StyleAttr(nodes.front(), ("em" + std::to_string(i)).c_str())).floatValue();
    }
}

void QorSizeSet::initFontFamilyXML() {
    m_FontFamilyDict = ns::Dictionary::make();
    const std::optional<ns::XMLDocument> doc = ns::XMLDocument::load(QorUtil::GetHomePath() + "/syscfg/fontfamily.xml");
    if (!doc) return;
    for (const ns::XMLNode& node : doc->nodesForXPath("/Root/Node")) {
        const std::string name = StyleAttr(node, "name"), family = StyleAttr(node, "family");
        // The names follow the pattern that FamilyFont builds: group, underscore, item, with
        // "_Bold" added for the bold face.
        if (!name.empty() && !family.empty()) m_FontFamilyDict->setObject(family, name);
    }
}

// Returns the item's whole set of attributes, not one value, so that each caller can choose its
// own key. Null means that the group is missing, or that neither it nor "Default" has the item.
ns::DictRef QorSizeSet::Item(const std::string& group, const std::string& item) const {
    const ns::DictRef items = m_IValueDict->objectForKey(group).dictionary();
    if (!items) return nullptr;
    // An item found here is used as a whole; attributes it lacks are not filled in from "Default".
    if (ns::DictRef found = items->objectForKey(item).dictionary()) return found;
    const ns::DictRef fallback = m_IValueDict->objectForKey("Default").dictionary();
    return fallback ? fallback->objectForKey(item).dictionary() : nullptr;
}

double QorSizeSet::GetFValue(const std::string& group, const std::string& item, double em0, double em1, double em2,
                             double em3) const {
    const ns::DictRef values = Item(group, item);
    if (!values) return 0.0;
    const ScreenClass c = CurrentClass();
    // "Ivalue" is a base to be scaled and wins over the numbered values. With "Ivalue" 10 and em1
    // at 1.2, class B gives 12.
    if (values->contains("Ivalue")) {
        const double base = values->objectForKey("Ivalue").floatValue();
        switch (c) {
        case ScreenClass::A: return base * em0;
        case ScreenClass::B: return base * em1;
        // Class E shares the factor of C although it is the longer screen; D and F take em3.
        case ScreenClass::C: case ScreenClass::E: return base * em2;
        default: return base * em3;
        }
    }
    // Without a base, the value written for the class is returned unscaled: class B with "Ivalue1"
    // 13 gives 13, whatever the factors are. The classes are grouped as in the switch above.
    const char* key = c == ScreenClass::A   ? "Ivalue0"
                      : c == ScreenClass::B ? "Ivalue1"
                      : (c == ScreenClass::C || c == ScreenClass::E) ? "Ivalue2"
                                                                     : "Ivalue3";
    return values->objectForKey(key).floatValue();
}

double QorSizeSet::GetFont(const std::string& group, const std::string& item) const {
    return GetFValue(group, item, font_em[0], font_em[1], font_em[2], font_em[3]);
}
double QorSizeSet::GetSize(const std::string& group, const std::string& item) const {
    return GetFValue(group, item, size_em[0], size_em[1], size_em[2], size_em[3]);
}
double QorSizeSet::GetImgSize(const std::string& group, const std::string& item) const {
    return GetFValue(group, item, imgsize_em[0], imgsize_em[1], imgsize_em[2], imgsize_em[3]);
}

double QorSizeSet::GetSizeByHeight(const std::string& group, const std::string& item) const {
    const ns::DictRef values = Item(group, item);
    if (!values) return 0.0;
    // The order must match the ScreenClass enumerators, since the class is used as the index. Here
    // all six classes have a key of their own, so E reads "Ivalue4" and not "Ivalue2", and neither
    // "Ivalue" nor the factors play a part.
    static constexpr const char* kByClass[] = {"Ivalue0", "Ivalue1", "Ivalue2", "Ivalue3", "Ivalue4", "Ivalue5"};
    return values->objectForKey(kByClass[static_cast<int>(CurrentClass())]).floatValue();
}

double QorSizeSet::GetFontScale() const {
    // The classes are grouped as in GetFValue, so a size scaled by this factor agrees with what
    // GetFont gives for an item with an "Ivalue".
    switch (CurrentClass()) {
    case ScreenClass::A: return font_em[0];
    case ScreenClass::B: return font_em[1];
    case ScreenClass::C: case ScreenClass::E: return font_em[2];
    default: return font_em[3];
    }
}

ui::Font QorSizeSet::FamilyFont(const std::string& group, const std::string& item, double size, bool withSize) const {
    // Without a size of its own, the fallback has GetBoldFont work it out through GetFont. That is
    // the same size GetFont2 passes in, so named and system fonts come out equally large.
    auto fallback = [&] { return withSize ? GetBoldFonttWithSize(group, item, size) : GetBoldFont(group, item); };
    // The plain entry decides whether a family is used at all; a "_Bold" entry without it is not
    // looked at.
    std::string family = m_FontFamilyDict->objectForKey(group + "_" + item).stringValue();
    if (family.empty()) return fallback();
    if (const ns::DictRef values = Item(group, item); values && values->objectForKey("Bold").boolValue())
        family = m_FontFamilyDict->objectForKey(group + "_" + item + "_Bold").stringValue();
    // A family name the system does not know ends in the system font, not in an error.
    if (std::optional<ui::Font> font = ui::Font::named(family, size)) return *font;
    return fallback();
}

ui::Font QorSizeSet::GetFont2(const std::string& group, const std::string& item) const {
    return FamilyFont(group, item, GetFont(group, item), false);
}

ui::Font QorSizeSet::GetFontWithSize(const std::string& group, const std::string& item, double size) const {
    return FamilyFont(group, item, size, true);
}

ui::Font QorSizeSet::GetBoldFont(const std::string& group, const std::string& item) const {
    // Bold is not forced here: the item's "Bold" attribute decides, and an item without it gets
    // the regular system font.
    return GetBoldFonttWithSize(group, item, GetFont(group, item));
}

ui::Font QorSizeSet::GetBoldFonttWithSize(const std::string& group, const std::string& item, double size) const {
    const ns::DictRef values = Item(group, item);
    return values && values->objectForKey("Bold").boolValue() ? ui::Font::boldSystemFont(size)
                                                               : ui::Font::systemFont(size);
}

bool QorSizeSet::isFontBold(const std::string& group, const std::string& item) const {
    // Looks in the named group alone and, unlike Item(), does not turn to "Default".
    const ns::DictRef items = m_IValueDict->objectForKey(group).dictionary();
    const ns::DictRef values = items ? items->objectForKey(item).dictionary() : nullptr;
    return values && values->objectForKey("Bold").boolValue();
}

// Writes the attribute texts as they were read, with no factor or screen class applied.
std::string QorSizeSet::getSizeJsonString() const { return ns::JSON::write(ns::Value(m_IValueDict)).value_or(""); }
