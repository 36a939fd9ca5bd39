/*
 * Turns a skin's XML into window settings, fonts and a tree of controls. BuildSkin reads the
 * root's attributes into WindowInfo, then walks the root's children in document order: fonts go to
 * the window, defaults into the Builder, and the first element that yields a control becomes the
 * top of the tree. Builder::Make creates that control and calls itself for the children. Because
 * it is a single pass, a Default element affects only controls that come after it.
 */
#include "platform/skin/skin_builder.h"

#include <QDomDocument>
#include <QHash>

#include "lang/language.h"
#include "platform/skin/skin_combo.h"
#include "platform/skin/skin_list.h"
#include "platform/skin/skin_window.h"

namespace skin {

// Class names are matched with letter case. The control is created with new and no parent, so the
// caller has to place it in a tree or delete it.
CControlUI* CreateBuiltinControl(const QString& c) {
    if (c == QLatin1String("Control")) return new CControlUI;
    if (c == QLatin1String("Container")) return new CContainerUI;
    if (c == QLatin1String("VerticalLayout")) return new CVerticalLayoutUI;
    if (c == QLatin1String("HorizontalLayout")) return new CHorizontalLayoutUI;
    if (c == QLatin1String("TabLayout")) return new CTabLayoutUI;
    if (c == QLatin1String("Label")) return new CLabelUI;
    if (c == QLatin1String("Text")) return new CTextUI;
    if (c == QLatin1String("Button")) return new CButtonUI;
    if (c == QLatin1String("Option")) return new COptionUI;
    if (c == QLatin1String("CheckBox")) return new CCheckBoxUI;
    if (c == QLatin1String("Edit")) return new CEditUI;
    if (c == QLatin1String("Progress")) return new CProgressUI;
    if (c == QLatin1String("List")) return new CListUI;
    if (c == QLatin1String("ListLabelElement")) return new CListLabelElementUI;
    if (c == QLatin1String("ListContainerElement")) return new CListContainerElementUI;
    if (c == QLatin1String("Combo")) return new CComboUI;
    return nullptr;
}

QString SkinLanguageText(const QString& reference, const QString& fallback) {
    const int colon = reference.indexOf(':');
    // Rejects a missing colon (-1), an empty section (0) and an empty key. The first colon splits,
    // so "MAIN:OK" asks for key OK in section MAIN, and "A:B:C" for key "B:C" in section A.
    if (colon <= 0 || colon == reference.size() - 1) {
        Log(QStringLiteral("language key \"%1\" is not of the form SECTION:KEY").arg(reference));
        return fallback;
    }
    const QString text = GetLanguageText(reference.left(colon).trimmed(), reference.mid(colon + 1).trimmed());
    // An entry that is present but empty counts as missing and gives the fallback.
    return text.isEmpty() ? fallback : text;
}

namespace {

const QString kTextKey = QStringLiteral("textkey");
const QString kToolTipKey = QStringLiteral("tooltipkey");

// State of one BuildSkin call: the window, which may be null, and the defaults gathered so far.
struct Builder {
    CSkinWindow* window;
    QHash<QString, QString> defaults;  // class -> attribute list

    // Later steps override earlier ones: the class defaults come first, then the element's own
    // attributes in the map's order, then the language texts. With a default textcolor and a
    // textcolor on the element, the element's value is set last and stands.
    void ApplyAttributes(CControlUI* control, const QString& cls, const QDomElement& e) {
        if (auto it = defaults.find(cls); it != defaults.end()) control->ApplyAttributeList(it.value());
        const QDomNamedNodeMap attrs = e.attributes();
        // name first, so later attributes can already find their control by name
        if (e.hasAttribute(QStringLiteral("name"))) control->SetName(e.attribute(QStringLiteral("name")));
        for (int i = 0; i < attrs.count(); ++i) {
            const QDomAttr a = attrs.item(i).toAttr();
            // The name is already set, and the two key attributes are handled after the loop, so
            // that a literal text cannot overwrite the translated one.
            if (a.name() == QLatin1String("name") || a.name() == kTextKey || a.name() == kToolTipKey) continue;
            control->SetAttribute(a.name(), a.value());
        }
        // The language file's text replaces the literal one; the literal stays for a missing key.
        if (e.hasAttribute(kTextKey))
            control->SetText(SkinLanguageText(e.attribute(kTextKey), e.attribute(QStringLiteral("text"))));
        if (e.hasAttribute(kToolTipKey))
            control->SetToolTip(SkinLanguageText(e.attribute(kToolTipKey), e.attribute(QStringLiteral("tooltip"))));
    }

    // Builds one element and everything below it, depth first. Null means that the element was
    // skipped, and its children with it.
    CControlUI* Make(const QDomElement& e) {
        const QString cls = e.tagName();
        // The window is asked first, so it can supply classes of its own or replace a built-in one
        // of the same name.
        CControlUI* control = window ? window->CreateControl(cls) : nullptr;
        if (!control) control = CreateBuiltinControl(cls);
        if (!control) {
            Log(QStringLiteral("skin element <%1> of an unknown class is skipped").arg(cls));
            return nullptr;
        }
        // Attributes are set before the children are made, so a container has its own settings by
        // the time Add is called.
        ApplyAttributes(control, cls, e);
        // A child that comes back null is left out and its siblings are still built.
        if (auto* container = dynamic_cast<CContainerUI*>(control)) {
            for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
                if (CControlUI* child = Make(c)) container->Add(child);
        } else if (e.firstChildElement().tagName().size()) {
            Log(QStringLiteral("children of <%1> are ignored: it is not a container").arg(cls));
        }
        return control;
    }
};

}  // namespace

// `info` and `error` must not be null; `window` may be. WindowInfo is filled before any control is
// built, so it may already be changed when null is returned for a skin without controls.
CControlUI* BuildSkin(const QByteArray& xml, CSkinWindow* window, WindowInfo* info, QString* error) {
    QDomDocument doc;
    QString msg;
    int line = 0, column = 0;
    if (!doc.setContent(xml, &msg, &line, &column)) {
        *error = QStringLiteral("malformed XML at line %1, column %2: %3").arg(line).arg(column).arg(msg);
        return nullptr;
    }
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("Window")) {
        *error = QStringLiteral("the root element is <%1>, not <Window>").arg(root.tagName());
        return nullptr;
    }
    // The size keeps its former value when the attribute is absent. The caption, shadow,
    // transparent and minimum and maximum fields are written in each case, from an empty string if
    // need be.
    if (root.hasAttribute(QStringLiteral("size"))) info->size = ParseSize(root.attribute(QStringLiteral("size")));
    info->caption = ParseMargins(root.attribute(QStringLiteral("caption")));
    info->shadowImage = root.attribute(QStringLiteral("shadowimage"));
    info->shadowCorner = ParseMargins(root.attribute(QStringLiteral("shadowcorner")));
    info->shadowSize = ParseInt(root.attribute(QStringLiteral("shadowsize")), 0);
    // The mere presence of "sizebox", whatever its value, makes the window resizable; "resizable"
    // has to parse as true. Neither sets fixedSize back to true.
    if (root.hasAttribute(QStringLiteral("sizebox")) || ParseBool(root.attribute(QStringLiteral("resizable"))))
        info->fixedSize = false;
    info->transparent = ParseBool(root.attribute(QStringLiteral("transparent")));
    info->minSize = ParseSize(root.attribute(QStringLiteral("mininfo")));
    info->maxSize = ParseSize(root.attribute(QStringLiteral("maxinfo")));

    Builder b{window, {}};
    CControlUI* top = nullptr;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        if (tag == QLatin1String("Font")) {
            QFont f(MapFontFace(e.attribute(QStringLiteral("name"))));
            // QFont accepts only pixel sizes above zero, so size="0" becomes 1.
            f.setPixelSize(qMax(1, ParseInt(e.attribute(QStringLiteral("size")), 12)));
            f.setBold(ParseBool(e.attribute(QStringLiteral("bold"))));
            f.setItalic(ParseBool(e.attribute(QStringLiteral("italic"))));
            f.setUnderline(ParseBool(e.attribute(QStringLiteral("underline"))));
            f.setStyleStrategy(QFont::PreferAntialias);
            if (window)
                window->AddFont(ParseInt(e.attribute(QStringLiteral("id")), 0), f,
                                ParseBool(e.attribute(QStringLiteral("default"))));
        } else if (tag == QLatin1String("Default")) {
            // A second Default for the same class replaces the first one's whole attribute list;
            // the two are not merged.
            b.defaults.insert(e.attribute(QStringLiteral("name")), e.attribute(QStringLiteral("value")));
        } else if (!top) {
            // If this element is of an unknown class, `top` stays null and the next element gets
            // its turn.
            top = b.Make(e);
        } else {
            Log(QStringLiteral("second top-level control <%1> is ignored").arg(tag));
        }
    }
    // Reached when the root holds nothing but fonts and defaults, or when no other element gave a
    // control.
    if (!top) {
        *error = QStringLiteral("the skin has no controls");
        return nullptr;
    }
    return top;
}

}  // namespace skin
