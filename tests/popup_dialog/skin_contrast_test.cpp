// Every text of every skin reads light on its dark background: the colour a control's text is
// drawn in against what lies under it (the nearest background colour of the control or a parent,
// the card picture of the window, or the control's own normal picture), in both archives.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>

#include "platform/skin/skin_archive.h"
#include "platform/skin/skin_image.h"
#include "support/test_app.h"

using namespace skin;

namespace {

double Luminance(const QColor& c) {
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ParseColour(QString v) {
    v = v.trimmed();
    if (v.startsWith('#')) v = v.mid(1);
    else if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) v = v.mid(2);
    bool ok = false;
    const uint argb = v.toUInt(&ok, 16);
    return ok ? QColor::fromRgba(argb) : QColor();
}

// The colour in the middle of the picture a skin description names (its source part, or all of it).
QColor PictureColour(CSkinArchive& archive, const QString& imageText) {
    const ImageDescription picture = ParseImageDescription(imageText);
    const QImage img = archive.Image(picture.file);
    if (img.isNull()) return QColor();
    const QRect part = picture.source.isEmpty() ? img.rect() : picture.source;
    return img.pixelColor(part.center());
}

struct Finding {
    QString where;
    QColor text, back;
    bool disabled;
};

// Walks one skin and lists each text colour with the background it is drawn on.
QList<Finding> TextsOnBackgrounds(CSkinArchive& archive, const QByteArray& xml) {
    QList<Finding> found;
    QList<QColor> backs;        // one per open element: what lies under its content
    QList<QColor> hotBacks;     // hover rows of the nearest list, if any
    static const QRegularExpression letters(QStringLiteral("\\w"), QRegularExpression::UseUnicodePropertiesOption);
    QXmlStreamReader r(xml);
    while (!r.atEnd() && !r.hasError()) {
        r.readNext();
        if (r.isEndElement()) {
            backs.removeLast();
            hotBacks.removeLast();
            continue;
        }
        if (!r.isStartElement()) continue;
        const QXmlStreamAttributes a = r.attributes();
        QColor back = backs.isEmpty() ? QColor() : backs.last();
        QColor hot = hotBacks.isEmpty() ? QColor() : hotBacks.last();
        // a background picture placed at a part of the control (an icon) is not under its text
        if (a.hasAttribute("bkimage") && ParseImageDescription(a.value("bkimage").toString()).dest.isEmpty()) {
            const QColor c = PictureColour(archive, a.value("bkimage").toString());
            if (c.isValid() && c.alpha() == 255) back = c;
        }
        if (a.hasAttribute("bkcolor")) back = ParseColour(a.value("bkcolor").toString());
        if (a.hasAttribute("itemhotbkcolor")) hot = ParseColour(a.value("itemhotbkcolor").toString());
        // a control with a picture of its own draws its text on that picture
        QColor under = back;
        if (a.hasAttribute("normalimage")) {
            const QColor c = PictureColour(archive, a.value("normalimage").toString());
            if (c.isValid() && c.alpha() == 255) under = c;
        }
        const QString where = r.name().toString() + " " + a.value("name").toString() + " " +
                              a.value("textkey").toString();
        // a separator bar is no text
        const bool isText = !a.hasAttribute("text") || a.value("text").toString().contains(letters);
        for (const char* key : {"textcolor", "itemtextcolor", "disabledtextcolor", "itemdisabledtextcolor"}) {
            if (!a.hasAttribute(key) || !isText) continue;
            const bool disabled = QByteArray(key).contains("disabled");
            const QColor text = ParseColour(a.value(key).toString());
            found.append({where + " " + key, text, under, disabled});
            if (!disabled && hot.isValid()) found.append({where + " " + key + " on hover", text, hot, false});
        }
        backs.append(back);
        hotBacks.append(hot);
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return found;
}

TEST(SkinContrast, EveryTextIsLightOnItsDarkBackground) {
    TestApp();
    struct Case {
        const char* label;
        std::shared_ptr<CSkinArchive> archive;
        QStringList skins;
    } cases[] = {
        {"res.zip", CSkinArchive::OpenFile(QStringLiteral(GLIMMORA_STAGE_DIR "/resources/res.zip")),
         {"msgbox.xml", "msgbox1.xml", "convert_box.xml", "deltip.xml", "default.xml", "mousewheel.xml", "about.xml",
          "menu.xml", "context_menu.xml", "listwnd.xml", "openwith.xml", "effect.xml", "imginfo.xml"}},
        {"built-in", CSkinArchive::OpenEmbedded(161), {"msgbox.xml", "msgbox1.xml"}},
    };
    const QColor accent(0xFF, 0x7A, 0x22);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(c.archive);
        for (const QString& name : c.skins) {
            SCOPED_TRACE(name.toStdString());
            QByteArray xml;
            ASSERT_TRUE(c.archive->Read(name, &xml));
            const QList<Finding> found = TextsOnBackgrounds(*c.archive, xml);
            EXPECT_EQ(found.isEmpty(), !xml.contains("textcolor"));
            for (const Finding& f : found) {
                SCOPED_TRACE(f.where.toStdString());
                ASSERT_TRUE(f.text.isValid());
                ASSERT_TRUE(f.back.isValid()) << "no background under the text";
                // white on the accent is the primary button's own pair
                if (Contrast(f.back, accent) < 1.05) continue;
                EXPECT_LT(Luminance(f.back), 0.06) << "background " << f.back.name().toStdString() << " is not dark";
                if (f.disabled) {
                    // greyed out: dimmer than the light texts, still there
                    EXPECT_GT(Contrast(f.text, f.back), 1.8) << f.text.name().toStdString();
                    EXPECT_LT(Contrast(f.text, f.back), 4.5) << f.text.name().toStdString();
                } else {
                    EXPECT_GT(Luminance(f.text), Luminance(f.back)) << f.text.name().toStdString() << " is dark";
                    EXPECT_GE(Contrast(f.text, f.back), 4.5) << f.text.name().toStdString() << " on "
                                                              << f.back.name().toStdString();
                }
            }
        }
    }
}

}  // namespace
