/*
 * Loads JSON interface files describing view trees and turns them into live views. fromJSON checks
 * the top-level document, and named reads it from the bundle's interface folder and caches it by
 * name. instantiate hands the root node to buildView, which looks each class up in a registry of
 * factories, appliers, connectors, subview hosts and slot keys, searching base classes nearest
 * first. Outlets and connections are only recorded while building and resolved once the whole tree
 * exists, against the owner or the root view; awakeFromNib then runs deepest first, and failures
 * raise kInterfaceFileException naming the file and node path.
 */
#include "kit/ui/InterfaceFile.h"

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Error.h"
#include "kit/foundation/Files.h"
#include "kit/foundation/Hex.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionReusableView.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/CollectionViewCell.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceOwner.h"
#include "kit/ui/Label.h"
#include "kit/ui/MainThread.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/View.h"

#include <filesystem>
#include <map>

namespace kit {

using nlohmann::json;

namespace {

// Where a class puts the subviews a file gives it (cells: their content
// view), and keys whose value is a view for a slot of the class (a cell's
// background view).
using SubviewHost = std::function<std::shared_ptr<View>(View&)>;
using ViewSlot = std::function<void(View&, std::shared_ptr<View>)>;

// One registered class; base names the next class searched for keys, connections, host and slots,
// and an empty base ends the chain.
struct ClassInfo {
    std::string base;
    InterfaceFile::Factory factory;
    InterfaceFile::Applier applier;
    InterfaceFile::Connector connector;
    SubviewHost host;
    std::map<std::string, ViewSlot> slots;
};

// Thrown inside the loader with the problem alone; the place is added
// where it is caught.
struct Problem {
    std::string text;
};

// Readers throw a Problem carrying no location; buildView and instantiate catch it and raise with
// the file name and node path in front.
[[noreturn]] void fail(std::string text)
{
    throw Problem { std::move(text) };
}

double number(const json& v, const std::string& what)
{
    // Each reader checks the JSON type and fails with the caller's name for the value, giving
    // messages such as "alpha must be a number".
    if (!v.is_number())
        fail(what + " must be a number");
    return v.get<double>();
}

bool boolean(const json& v, const std::string& what)
{
    if (!v.is_boolean())
        fail(what + " must be true or false");
    return v.get<bool>();
}

std::string text(const json& v, const std::string& what)
{
    if (!v.is_string())
        fail(what + " must be a string");
    return v.get<std::string>();
}

std::vector<double> numbers(const json& v, size_t count, const std::string& what)
{
    // The list must have exactly count entries, each a number: with count 4, [0, 0, 320, 44] is
    // accepted and [0, 0, 320] is refused.
    if (!v.is_array() || v.size() != count)
        fail(what + " must be a list of " + std::to_string(count) + " numbers");
    std::vector<double> out;
    for (const auto& n : v)
        out.push_back(number(n, what));
    return out;
}

Color colour(const json& v, const std::string& what)
{
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        // Only 7 or 9 characters can hold #RRGGBB or #RRGGBBAA; the loop reads hex pairs after the
        // first character and stops at the first bad pair.
        if (s.size() == 7 || s.size() == 9) {
            std::vector<int> bytes;
            for (size_t i = 1; i + 1 < s.size(); i += 2) {
                const int hi = hexDigitValue(s[i]), lo = hexDigitValue(s[i + 1]);
                if (hi < 0 || lo < 0)
                    break;
                bytes.push_back(hi * 16 + lo);
            }
            // The string counts only when it starts with # and every pair parsed: "#FF800080"
            // gives bytes 255, 128, 0, 128 and alpha 128/255, about 0.5.
            if (s[0] == '#' && bytes.size() == (s.size() - 1) / 2)
                return Color::rgb255(bytes[0], bytes[1], bytes[2], bytes.size() == 4 ? bytes[3] / 255.0 : 1.0);
        }
    } else if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        const auto c = numbers(v, v.size(), what);
        // Array components go straight to Color's constructor, whereas the string form passes
        // through rgb255.
        return { c[0], c[1], c[2], c.size() == 4 ? c[3] : 1.0 };
    }
    fail(what + " must be \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b(, a)]");
}

Font font(const json& v, const std::string& what)
{
    // A font object must have exactly the keys name and size; any extra key is refused.
    if (!v.is_object() || !v.contains("name") || !v.contains("size") || v.size() != 2)
        fail(what + " must be { \"name\": ..., \"size\": ... }");
    const std::string name = text(v["name"], what + ".name");
    const double size = number(v["size"], what + ".size");
    // The names System and BoldSystem pick the system fonts; any other name is looked up through
    // Font::named.
    if (name == "System")
        return Font::systemFont(size);
    if (name == "BoldSystem")
        return Font::boldSystemFont(size);
    return Font::named(name, size);
}

template<typename E>
E choice(const json& v, const std::map<std::string, E>& options, const std::string& what)
{
    // A value that is not a string, or not in the map, fails with the accepted names listed in the
    // map's sorted order.
    if (v.is_string())
        if (auto it = options.find(v.get<std::string>()); it != options.end())
            return it->second;
    std::string names;
    for (const auto& [name, value] : options)
        names += (names.empty() ? "" : ", ") + name;
    fail(what + " must be one of " + names);
}

AutoresizingMask autoresizing(const json& v)
{
    static const std::map<std::string, unsigned> bits {
        { "flexibleLeftMargin", Autoresizing::FlexibleLeftMargin },
        { "flexibleWidth", Autoresizing::FlexibleWidth },
        { "flexibleRightMargin", Autoresizing::FlexibleRightMargin },
        { "flexibleTopMargin", Autoresizing::FlexibleTopMargin },
        { "flexibleHeight", Autoresizing::FlexibleHeight },
        { "flexibleBottomMargin", Autoresizing::FlexibleBottomMargin },
    };
    if (!v.is_array())
        fail("autoresizingMask must be a list");
    AutoresizingMask mask = Autoresizing::None;
    // Each listed name ORs in its bit; an empty list gives None, and a repeated name just sets the
    // same bit again.
    for (const auto& name : v)
        mask |= choice(name, bits, "autoresizingMask");
    return mask;
}

std::shared_ptr<Image> image(const json& v, const std::string& what)
{
    // A missing picture shows nothing, as a missing resource does anywhere.
    return Image::named(text(v, what));
}

const std::map<std::string, TextAlignment> kAlignments {
    { "left", TextAlignment::Left },           { "center", TextAlignment::Center },   { "right", TextAlignment::Right },
    { "justified", TextAlignment::Justified }, { "natural", TextAlignment::Natural },
};

// Every key a view takes, whatever its class.
bool applyCommon(View& view, const std::string& key, const json& v)
{
    // Returns false for a key it does not know so applyKey can try class appliers; a known key
    // with a bad value fails instead.
    if (key == "frame") {
        // frame is [x, y, width, height].
        const auto f = numbers(v, 4, key);
        view.setFrame({ f[0], f[1], f[2], f[3] });
    } else if (key == "autoresizingMask") {
        view.setAutoresizingMask(autoresizing(v));
    } else if (key == "backgroundColor") {
        view.setBackgroundColor(colour(v, key));
    } else if (key == "alpha") {
        view.setAlpha(number(v, key));
    } else if (key == "hidden") {
        view.setHidden(boolean(v, key));
    } else if (key == "clipsToBounds") {
        view.setClipsToBounds(boolean(v, key));
    } else if (key == "userInteractionEnabled") {
        view.setUserInteractionEnabled(boolean(v, key));
    } else if (key == "tag") {
        // tag must be a JSON integer; 3.0 parses as a floating-point number and is refused.
        if (!v.is_number_integer())
            fail("tag must be an integer");
        view.setTag(v.get<int>());
    } else if (key == "layer") {
        if (!v.is_object())
            fail("layer must be an object");
        // layer accepts only borderWidth, borderColor and cornerRadius; any other sub-key fails
        // instead of being ignored.
        for (const auto& [k, value] : v.items()) {
            if (k == "borderWidth")
                view.setBorderWidth(number(value, "layer.borderWidth"));
            else if (k == "borderColor")
                view.setBorderColor(colour(value, "layer.borderColor"));
            else if (k == "cornerRadius")
                view.setCornerRadius(number(value, "layer.cornerRadius"));
            else
                fail("unknown key layer." + k);
        }
    } else {
        return false;
    }
    return true;
}

template<typename T>
T& as(View& view)
{
    // The unchecked cast trusts the registry: appliers and connectors are reached only through the
    // class chain of the view's own recorded class.
    return static_cast<T&>(view);
}

bool applyLabel(View& view, const std::string& key, const json& v)
{
    auto& label = as<Label>(view);
    if (key == "text")
        label.setText(text(v, key));
    else if (key == "font")
        label.setFont(font(v, key));
    else if (key == "textColor")
        label.setTextColor(colour(v, key));
    else if (key == "textAlignment")
        label.setTextAlignment(choice(v, kAlignments, key));
    else if (key == "numberOfLines") {
        // Negative line counts are refused before they reach the label.
        if (!v.is_number_integer() || v.get<int>() < 0)
            fail("numberOfLines must be a whole number, 0 or more");
        label.setNumberOfLines(v.get<int>());
    } else if (key == "lineBreakMode")
        label.setLineBreakMode(choice(v,
                                      std::map<std::string, LineBreakMode> {
                                          { "wordWrap", LineBreakMode::WordWrap },
                                          { "charWrap", LineBreakMode::CharWrap },
                                          { "clip", LineBreakMode::Clip },
                                          { "truncateHead", LineBreakMode::TruncateHead },
                                          { "truncateTail", LineBreakMode::TruncateTail },
                                          { "truncateMiddle", LineBreakMode::TruncateMiddle },
                                      },
                                      key));
    else if (key == "shadowColor")
        label.setShadowColor(colour(v, key));
    else if (key == "shadowOffset") {
        const auto s = numbers(v, 2, key);
        label.setTextShadowOffset({ s[0], s[1] });
    } else
        return false;
    return true;
}

bool applyImageView(View& view, const std::string& key, const json& v)
{
    auto& imageView = as<ImageView>(view);
    if (key == "image")
        imageView.setImage(image(v, key));
    else if (key == "contentMode")
        imageView.setContentMode(choice(v,
                                        std::map<std::string, ContentMode> {
                                            { "center", ContentMode::Center },
                                            { "scaleAspectFit", ContentMode::ScaleAspectFit },
                                            { "scaleAspectFill", ContentMode::ScaleAspectFill },
                                            { "scaleToFill", ContentMode::ScaleToFill },
                                        },
                                        key));
    else
        return false;
    return true;
}

bool applyButton(View& view, const std::string& key, const json& v)
{
    auto& button = as<Button>(view);
    // Button keys set only the normal-state title, title colour and image; the font goes to the
    // title label itself.
    if (key == "title")
        button.setTitle(text(v, key), ControlStates::Normal);
    else if (key == "titleColor")
        button.setTitleColor(colour(v, key), ControlStates::Normal);
    else if (key == "image")
        button.setImage(image(v, key), ControlStates::Normal);
    else if (key == "font")
        button.titleLabel()->setFont(font(v, key));
    else
        return false;
    return true;
}

bool applySwitch(View& view, const std::string& key, const json& v)
{
    // Switch claims only on, so every other key falls back to its base classes.
    if (key != "on")
        return false;
    as<Switch>(view).setOn(boolean(v, key));
    return true;
}

bool applyScrollView(View& view, const std::string& key, const json& v)
{
    auto& scroll = as<ScrollView>(view);
    if (key == "contentSize") {
        const auto s = numbers(v, 2, key);
        scroll.setContentSize({ s[0], s[1] });
    } else if (key == "bounces") {
        scroll.setBounces(boolean(v, key));
    } else {
        return false;
    }
    return true;
}

bool applyTableView(View& view, const std::string& key, const json& v)
{
    auto& table = as<TableView>(view);
    if (key == "rowHeight")
        table.setRowHeight(number(v, key));
    else if (key == "separatorStyle")
        table.setSeparatorStyle(choice(v,
                                       std::map<std::string, TableViewSeparatorStyle> {
                                           { "none", TableViewSeparatorStyle::None },
                                           { "singleLine", TableViewSeparatorStyle::SingleLine },
                                       },
                                       key));
    else
        return false;
    return true;
}

bool connectTableView(View& view, const std::string& name, const std::shared_ptr<InterfaceOwner>& target)
{
    auto& table = as<TableView>(view);
    if (name == "dataSource") {
        // The owner or root must implement the data-source interface; a wrong type fails with a
        // Problem, which instantiate reports with the node's path.
        auto source = std::dynamic_pointer_cast<TableViewDataSource>(target);
        if (!source)
            fail("the target of dataSource is no table view data source");
        table.setDataSource(source);
        return true;
    }
    if (name == "delegate") {
        auto delegate = std::dynamic_pointer_cast<TableViewDelegate>(target);
        if (!delegate)
            fail("the target of delegate is no table view delegate");
        table.setDelegate(delegate);
        return true;
    }
    // Returning false lets the base classes try the name, and a name no class claims is reported
    // as unknown.
    return false;
}

bool applyTableViewCell(View& view, const std::string& key, const json& v)
{
    auto& cell = as<TableViewCell>(view);
    if (key == "selectionStyle")
        cell.setSelectionStyle(choice(v,
                                      std::map<std::string, TableViewCellSelectionStyle> {
                                          { "none", TableViewCellSelectionStyle::None },
                                          { "default", TableViewCellSelectionStyle::Default },
                                          { "gray", TableViewCellSelectionStyle::Gray },
                                          { "blue", TableViewCellSelectionStyle::Blue },
                                      },
                                      key));
    else if (key == "accessoryType")
        cell.setAccessoryType(choice(v,
                                     std::map<std::string, TableViewCellAccessoryType> {
                                         { "none", TableViewCellAccessoryType::None },
                                         { "disclosureIndicator", TableViewCellAccessoryType::DisclosureIndicator },
                                         { "checkmark", TableViewCellAccessoryType::Checkmark },
                                     },
                                     key));
    else
        return false;
    return true;
}

EdgeInsets insets(const json& v, const std::string& what)
{
    const auto i = numbers(v, 4, what);
    return { i[0], i[1], i[2], i[3] };
}

std::shared_ptr<CollectionViewFlowLayout> flowLayout(const json& node)
{
    auto layout = CollectionViewFlowLayout::make();
    // Without a layout key the collection view gets a default flow layout.
    if (!node.contains("layout"))
        return layout;
    const json& v = node["layout"];
    if (!v.is_object())
        fail("layout must be an object");
    for (const auto& [key, value] : v.items()) {
        const std::string what = "layout." + key;
        if (key == "itemSize") {
            const auto s = numbers(value, 2, what);
            layout->setItemSize({ s[0], s[1] });
        } else if (key == "minimumLineSpacing") {
            layout->setMinimumLineSpacing(number(value, what));
        } else if (key == "minimumInteritemSpacing") {
            layout->setMinimumInteritemSpacing(number(value, what));
        } else if (key == "sectionInset") {
            layout->setSectionInset(insets(value, what));
        } else if (key == "headerReferenceSize") {
            const auto s = numbers(value, 2, what);
            layout->setHeaderReferenceSize({ s[0], s[1] });
        } else if (key == "footerReferenceSize") {
            const auto s = numbers(value, 2, what);
            layout->setFooterReferenceSize({ s[0], s[1] });
        } else {
            // An unknown layout key fails inside the factory, which buildView calls within its
            // try, so the message carries the node path.
            fail("unknown key " + what);
        }
    }
    return layout;
}

bool applyCollectionView(View&, const std::string& key, const json&)
{
    // layout is claimed here only so applyKey does not reject it; flowLayout already read it when
    // the factory built the view.
    return key == "layout"; // read by the factory
}

bool connectCollectionView(View& view, const std::string& name, const std::shared_ptr<InterfaceOwner>& target)
{
    auto& grid = as<CollectionView>(view);
    if (name == "dataSource") {
        auto source = std::dynamic_pointer_cast<CollectionViewDataSource>(target);
        if (!source)
            fail("the target of dataSource is no collection view data source");
        grid.setDataSource(source);
        return true;
    }
    if (name == "delegate") {
        auto delegate = std::dynamic_pointer_cast<CollectionViewDelegate>(target);
        if (!delegate)
            fail("the target of delegate is no collection view delegate");
        grid.setDelegate(delegate);
        return true;
    }
    return false;
}

std::map<std::string, ClassInfo>& registry()
{
    // Built once, on first use, with the library's classes; registerClass adds to or replaces
    // entries in this same map.
    static std::map<std::string, ClassInfo> classes = [] {
        auto entry = [](std::string base, InterfaceFile::Factory factory, InterfaceFile::Applier applier = {},
                        InterfaceFile::Connector connector = {}) {
            ClassInfo info;
            info.base = std::move(base);
            info.factory = std::move(factory);
            info.applier = std::move(applier);
            info.connector = std::move(connector);
            return info;
        };
        std::map<std::string, ClassInfo> c;
        // View is the one built-in entry with an empty base, so built-in chains end there; it has
        // no applier, as applyCommon handles its keys.
        c["View"] = entry("", [](const json&) { return View::make(); });
        c["Label"] = entry(
            "View", [](const json&) -> std::shared_ptr<View> { return Label::make(); }, applyLabel);
        c["ImageView"] = entry(
            "View", [](const json&) -> std::shared_ptr<View> { return ImageView::make(Rect {}); }, applyImageView);
        c["Button"] = entry(
            "View", [](const json&) -> std::shared_ptr<View> { return Button::make(); }, applyButton);
        c["Switch"] = entry(
            "View", [](const json&) -> std::shared_ptr<View> { return Switch::make(); }, applySwitch);
        // ActivityIndicatorView has no applier, so it takes only the common keys, and it is always
        // made in the Gray style.
        c["ActivityIndicatorView"] = entry("View", [](const json&) -> std::shared_ptr<View> {
            return ActivityIndicatorView::make(ActivityIndicatorStyle::Gray);
        });
        c["ScrollView"] = entry(
            "View", [](const json&) -> std::shared_ptr<View> { return ScrollView::make(); }, applyScrollView);
        // TableView's base is ScrollView, so contentSize and bounces also apply to tables.
        c["TableView"] = entry(
            "ScrollView", [](const json&) -> std::shared_ptr<View> { return TableView::make(); }, applyTableView,
            connectTableView);
        c["CollectionView"] = entry(
            "ScrollView",
            [](const json& node) -> std::shared_ptr<View> { return CollectionView::make({}, flowLayout(node)); },
            applyCollectionView, connectCollectionView);
        c["TableViewCell"] = entry(
            "View", [](const json&) -> std::shared_ptr<View> { return TableViewCell::make(Rect {}); },
            applyTableViewCell);
        // A cell's subviews go into its content view, and its backgroundView and
        // selectedBackgroundView keys hold a whole view node built into the matching slot.
        c["TableViewCell"].host = [](View& v) { return as<TableViewCell>(v).contentView(); };
        c["TableViewCell"].slots = {
            { "backgroundView",
              [](View& v, std::shared_ptr<View> slot) { as<TableViewCell>(v).setBackgroundView(std::move(slot)); } },
            { "selectedBackgroundView",
              [](View& v, std::shared_ptr<View> slot) {
                  as<TableViewCell>(v).setSelectedBackgroundView(std::move(slot));
              } },
        };
        c["CollectionViewCell"] = entry("View", [](const json&) -> std::shared_ptr<View> {
            return CollectionViewCell::make();
        });
        c["CollectionViewCell"].host = [](View& v) { return as<CollectionViewCell>(v).contentView(); };
        c["CollectionViewCell"].slots = {
            { "backgroundView",
              [](View& v, std::shared_ptr<View> slot) {
                  as<CollectionViewCell>(v).setBackgroundView(std::move(slot));
              } },
            { "selectedBackgroundView",
              [](View& v, std::shared_ptr<View> slot) {
                  as<CollectionViewCell>(v).setSelectedBackgroundView(std::move(slot));
              } },
        };
        c["CollectionReusableView"] = entry("View", [](const json&) -> std::shared_ptr<View> {
            return CollectionReusableView::make();
        });
        return c;
    }();
    return classes;
}

std::map<std::string, std::shared_ptr<InterfaceFile>>& cache()
{
    // Parsed files by name, filled by named and emptied only by clearCache.
    static std::map<std::string, std::shared_ptr<InterfaceFile>> files;
    return files;
}

std::optional<std::filesystem::path> pathFor(const std::string& name)
{
    // Names come from code, but keep them inside the interface folder.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos
        || name.find("..") != std::string::npos)
        return std::nullopt;
    auto path = Bundle::main().resourcesDir() / "interface" / (name + ".json");
    std::error_code ec;
    // A missing file and a filesystem error both give nullopt instead of throwing.
    if (std::filesystem::is_regular_file(path, ec))
        return path;
    return std::nullopt;
}

// One instantiation: what was made and what is left to connect.
struct Build {
    std::string file;
    // Outlets and connections are queued during the build and resolved only once the whole tree
    // exists.
    std::vector<std::pair<std::shared_ptr<View>, std::string>> outlets;
    // Each connection records the view, the connection name, the target ("owner" or "root") and
    // the node path used in messages.
    std::vector<std::tuple<std::shared_ptr<View>, std::string, std::string, std::string>> connections;
    // Views are added after their subviews and slot views, so children come before parents and the
    // root comes last.
    std::vector<std::shared_ptr<View>> madeDeepestFirst;
    // The class name of each made view, read for outlet messages and for walking the connector
    // chain.
    std::map<const View*, std::string> classOf;
};

std::shared_ptr<View> buildView(const json& node, const std::string& path, Build& build);

void applyKey(View& view, const std::string& className, const std::string& key, const json& value)
{
    // Common keys take precedence, so no class applier ever sees frame, alpha or the other common
    // keys.
    if (applyCommon(view, key, value))
        return;
    auto& classes = registry();
    // Appliers run from the view's own class up the base chain and the first to claim the key
    // stops the search; at() depends on each base being registered, which registerClass checks.
    for (std::string c = className; !c.empty();) {
        const ClassInfo& info = classes.at(c);
        if (info.applier && info.applier(view, key, value))
            return;
        c = info.base;
    }
    fail("unknown key \"" + key + "\" for class " + className);
}

std::shared_ptr<View> buildView(const json& node, const std::string& path, Build& build)
{
    try {
        if (!node.is_object())
            fail("a view must be an object");
        if (!node.contains("class"))
            fail("a view needs a \"class\"");
        const std::string className = text(node["class"], "class");
        auto& classes = registry();
        auto it = classes.find(className);
        if (it == classes.end())
            fail("unknown class " + className);
        std::shared_ptr<View> view = it->second.factory(node);
        if (!view)
            fail("class " + className + " made no view");
        // The class is recorded by the view's address for outlet messages and the connector lookup
        // in instantiate.
        build.classOf[view.get()] = className;

        // Class traits are found along the base chain, nearest first.
        SubviewHost host;
        std::map<std::string, ViewSlot> slots;
        // The host comes from the nearest class that has one, and emplace keeps the nearest
        // class's slot when a base names the same key.
        for (std::string c = className; !c.empty(); c = classes.at(c).base) {
            const ClassInfo& info = classes.at(c);
            if (!host)
                host = info.host;
            for (const auto& [key, slot] : info.slots)
                slots.emplace(key, slot);
        }

        for (const auto& [key, value] : node.items()) {
            // subviews is handled after every other key, so the parent's own settings are in place
            // before children are added.
            if (key == "class" || key == "subviews")
                continue;
            if (auto slot = slots.find(key); slot != slots.end()) {
                // A slot's value is a full view node, built recursively with its key added to the
                // path, as in root/backgroundView.
                slot->second(*view, buildView(value, path + "/" + key, build));
            } else if (key == "outlet") {
                build.outlets.emplace_back(view, text(value, "outlet"));
            } else if (key == "connections") {
                if (!value.is_object())
                    fail("connections must be an object");
                for (const auto& [name, target] : value.items()) {
                    const std::string t = text(target, "connections." + name);
                    // Connections are only recorded here and resolved in instantiate; owner and
                    // root are the only targets allowed.
                    if (t != "owner" && t != "root")
                        fail("connections." + name + " must be \"owner\" or \"root\"");
                    build.connections.emplace_back(view, name, t, path);
                }
            } else {
                applyKey(*view, className, key, value);
            }
        }
        if (node.contains("subviews")) {
            const json& subviews = node["subviews"];
            if (!subviews.is_array())
                fail("subviews must be a list");
            // Cells add children to their host view; classes without a host, or whose host returns
            // null, take children directly.
            std::shared_ptr<View> parent = host ? host(*view) : nullptr;
            if (!parent)
                parent = view;
            for (size_t i = 0; i < subviews.size(); ++i) {
                const json& child = subviews[i];
                // Child paths carry the index and class, so the third child of root, a Label, is
                // root/2:Label in messages.
                std::string childPath = path + "/" + std::to_string(i);
                if (child.is_object() && child.contains("class") && child["class"].is_string())
                    childPath += ":" + child["class"].get<std::string>();
                parent->addSubview(buildView(child, childPath, build));
            }
        }
        // Pushed after every child and slot view is built, which yields the deepest-first order
        // that awakeFromNib follows.
        build.madeDeepestFirst.push_back(view);
        return view;
    } catch (const Problem& p) {
        // Problem is local to this file, so a child's failure, already raised as an interface-file
        // exception with its own path, passes this catch untouched and the innermost path is
        // reported.
        raise(InterfaceFile::kInterfaceFileException, build.file + ": " + path + ": " + p.text);
    }
}

} // namespace

InterfaceFile::InterfaceFile(std::string name, json document) : m_name(std::move(name)), m_document(std::move(document))
{
}

std::shared_ptr<InterfaceFile> InterfaceFile::fromJSON(const std::string& textOfFile, std::string name)
{
    // Parsing with exceptions off returns a discarded value on bad input, which is turned here
    // into the interface-file exception.
    json document = json::parse(textOfFile, nullptr, false);
    if (document.is_discarded())
        raise(kInterfaceFileException, name + ": not valid JSON");
    if (!document.is_object())
        raise(kInterfaceFileException, name + ": the document must be an object");
    // format must be the number 1; the string "1" does not compare equal.
    if (!document.contains("format") || document["format"] != 1)
        raise(kInterfaceFileException, name + ": unsupported or missing \"format\" (expected 1)");
    // Top-level keys other than format, outletTarget and root are refused; the root node itself is
    // checked only when instantiated.
    for (const auto& [key, value] : document.items())
        if (key != "format" && key != "outletTarget" && key != "root")
            raise(kInterfaceFileException, name + ": unknown key \"" + key + "\"");
    if (document.contains("outletTarget") && document["outletTarget"] != "owner" && document["outletTarget"] != "root")
        raise(kInterfaceFileException, name + ": outletTarget must be \"owner\" or \"root\"");
    if (!document.contains("root"))
        raise(kInterfaceFileException, name + ": no \"root\" view");
    // The whole document is kept and walked again by every instantiate, so each call makes a fresh
    // tree.
    return std::shared_ptr<InterfaceFile>(new InterfaceFile(std::move(name), std::move(document)));
}

std::shared_ptr<InterfaceFile> InterfaceFile::named(const std::string& name)
{
    KIT_ASSERT_MAIN_THREAD();
    auto& files = cache();
    // A cached file is returned without touching disk, so changes on disk are seen only after
    // clearCache.
    if (auto it = files.find(name); it != files.end())
        return it->second;
    auto path = pathFor(name);
    // A missing or refused name returns null; a present but unreadable file is parsed as empty
    // text and so raises "not valid JSON".
    if (!path)
        return nullptr;
    auto file = fromJSON(readFile(*path).value_or(""), name);
    files[name] = file;
    return file;
}

bool InterfaceFile::exists(const std::string& name)
{
    // True for a cached name even if its file has since gone.
    return cache().count(name) != 0 || pathFor(name).has_value();
}

void InterfaceFile::clearCache()
{
    cache().clear();
}

void InterfaceFile::registerClass(const std::string& name, const std::string& base, Factory factory, Applier applier,
                                  Connector connector)
{
    KIT_ASSERT_MAIN_THREAD();
    auto& classes = registry();
    // The base must already be registered, so bases are registered first; re-registering a name
    // replaces its whole entry, and host and slots start empty.
    if (!base.empty() && !classes.count(base))
        raise(kInterfaceFileException, "class " + name + " names the unknown base class " + base);
    ClassInfo info;
    info.base = base;
    info.factory = std::move(factory);
    info.applier = std::move(applier);
    info.connector = std::move(connector);
    classes[name] = std::move(info);
}

bool InterfaceFile::isClassRegistered(const std::string& name)
{
    return registry().count(name) != 0;
}

std::shared_ptr<View> InterfaceFile::instantiate(const std::shared_ptr<InterfaceOwner>& owner) const
{
    KIT_ASSERT_MAIN_THREAD();
    Build build;
    build.file = m_name;
    // Building raises on the first problem, before any outlet is connected or any view woken.
    std::shared_ptr<View> root = buildView(m_document["root"], "root", build);

    // outletTarget defaults to owner.
    const bool toRoot = m_document.value("outletTarget", "owner") == "root";
    // rootOwner is null when the root's class is not an InterfaceOwner.
    std::shared_ptr<InterfaceOwner> rootOwner = std::dynamic_pointer_cast<InterfaceOwner>(root);
    std::shared_ptr<InterfaceOwner> outletTarget = toRoot ? rootOwner : owner;

    for (const auto& [view, name] : build.outlets) {
        if (!outletTarget) {
            if (toRoot)
                raise(kInterfaceFileException,
                      m_name + ": outlet \"" + name + "\": the root view's class takes no outlets");
            // Without an owner, outlets aimed at the owner are skipped without error.
            continue; // loaded without an owner: its outlets stay unconnected
        }
        switch (outletTarget->connectOutlet(name, view)) {
        case InterfaceOwner::OutletResult::Connected: break;
        case InterfaceOwner::OutletResult::UnknownName:
            // Outlet errors name the file and outlet but no node path.
            raise(kInterfaceFileException, m_name + ": unknown outlet \"" + name + "\"");
        case InterfaceOwner::OutletResult::WrongClass:
            raise(kInterfaceFileException,
                  m_name + ": outlet \"" + name + "\" does not take a " + build.classOf[view.get()]);
        }
    }

    auto& classes = registry();
    for (const auto& [view, name, targetName, path] : build.connections) {
        // A connection to root uses the root view when it is an InterfaceOwner; a connection to
        // owner uses the owner that was passed in.
        std::shared_ptr<InterfaceOwner> target = targetName == "root" ? rootOwner : owner;
        if (!target) {
            if (targetName == "root")
                raise(kInterfaceFileException,
                      m_name + ": " + path + ": connection \"" + name
                          + "\": the root view's class takes no connections");
            continue;
        }
        bool connected = false;
        try {
            // Connectors are tried along the class chain until one claims the name; a Problem from
            // a connector, such as a wrong target type, is reported with the node path.
            for (std::string c = build.classOf[view.get()]; !c.empty() && !connected;) {
                const ClassInfo& info = classes.at(c);
                connected = info.connector && info.connector(*view, name, target);
                c = info.base;
            }
        } catch (const Problem& p) {
            raise(kInterfaceFileException, m_name + ": " + path + ": " + p.text);
        }
        if (!connected)
            raise(kInterfaceFileException, m_name + ": " + path + ": unknown connection \"" + name + "\"");
    }

    // awakeFromNib runs after every outlet and connection is in place, children before parents and
    // the root last.
    for (const auto& view : build.madeDeepestFirst)
        if (auto object = std::dynamic_pointer_cast<InterfaceOwner>(view))
            object->awakeFromNib();
    return root;
}

} // namespace kit
