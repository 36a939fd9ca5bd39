// Every dialog and menu, built with each language file current: every text a control shows
// (labels, buttons, options, list rows, tool tips) is one of that file's texts, so no text of
// another language is left, and a one-line text fits its control.
//
// The program runs beside copies of the shipped language files (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QFile>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>

#include <functional>
#include <string>

#include "lang/language.h"
#include "lang/qt_translations.h"
#include "image_view/wnd_main_image_view.h"
#include "lang/ui_text.h"
#include "platform/skin/skin_list.h"
#include "popup_dialog/context_menu.h"
#include "popup_dialog/convert_msg_box.h"
#include "popup_dialog/list_wnd.h"
#include "popup_dialog/main_menu.h"
#include "popup_dialog/message_box.h"
#include "popup_dialog/popup_fixture.h"
#include "popup_dialog/small_dialogs.h"

namespace {

const char* const kLanguageFiles[] = {"en.ini", "de.ini", "fr.ini", "es.ini", "pt.ini", "it.ini",
                                      "ru.ini", "ar.ini", "ja.ini", "ko.ini", "cn_simp.ini", "cn_trad.ini"};

// Controls that show the user's data rather than an interface text.
const QSet<QString> kDataControls = {QStringLiteral("filename")};

// Every value of a language file.
QStringList ValuesOf(const QString& file) {
    QStringList values;
    QFile f(GetLocalePath(file));
    if (!f.open(QIODevice::ReadOnly)) return values;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('[')) continue;
        const int eq = line.indexOf('=');
        if (eq > 0) values << line.mid(eq + 1).trimmed();
    }
    return values;
}

// A shown text is a file value, or a value whose "%s" stands for some text (the version).
bool IsLanguageText(const QString& text, const QStringList& values) {
    for (const QString& v : values) {
        if (v == text) return true;
        if (v.contains(QStringLiteral("%s"))) {
            QStringList pieces = v.split(QStringLiteral("%s"));
            for (QString& piece : pieces) piece = QRegularExpression::escape(piece);
            const QRegularExpression filled(QRegularExpression::anchoredPattern(pieces.join(QStringLiteral(".+"))));
            if (filled.match(text).hasMatch()) return true;
        }
    }
    return false;
}

class DialogTexts : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        UseStagedSkins();
        CAppConfig::Instance();  // loading the settings chooses a language file: choose after it
        ASSERT_EQ(ChooseLanguageFile(GetParam()), GetParam()) << "no " << GetParam() << " in " << LocalesFolder().toStdString();
        values = ValuesOf(GetParam());
        ASSERT_FALSE(values.isEmpty());
    }
    void TearDown() override { ChooseLanguageFile(QStringLiteral("en.ini")); }

    // Checks every control of a window (and of `extra` windows shown with it).
    void CheckWindow(const QString& what, QWidget* window) {
        SCOPED_TRACE(what.toStdString());
        int texts = 0;
        for (skin::CControlUI* c : ChildrenOf<skin::CControlUI>(window)) {
            if (kDataControls.contains(c->GetName())) continue;
            const QString text = c->GetText();
            if (!text.isEmpty()) {
                ++texts;
                EXPECT_TRUE(IsLanguageText(text, values))
                    << "\"" << text.toStdString() << "\" of " << c->GetName().toStdString() << " is not in " << GetParam();
                CheckFits(c, text);
            }
            const QString tip = c->GetToolTip();
            if (!tip.isEmpty())
                EXPECT_TRUE(IsLanguageText(tip, values))
                    << "tool tip \"" << tip.toStdString() << "\" of " << c->GetName().toStdString();
        }
        EXPECT_GT(texts, 0) << "the window shows no text at all";
    }

    // A one-line text must fit the room its control leaves for it.
    void CheckFits(skin::CControlUI* c, const QString& text) {
        if (!c->isVisible() || c->width() <= 0) return;
        if (c->GetTextAlign() & (skin::kAlignWrap | skin::kAlignEllipsis)) return;
        if (dynamic_cast<CLabelUI2*>(c)) return;  // the message text wraps and shrinks to fit
        const QMargins pad = c->GetTextPadding();
        const int room = c->width() - pad.left() - pad.right();
        const int need = QFontMetrics(c->GetFontObject()).horizontalAdvance(text);
        EXPECT_LE(need, room) << "\"" << text.toStdString() << "\" of " << c->GetName().toStdString() << " needs "
                              << need << " pixels, has " << room;
    }

    template <class T>
    void Check(const QString& what, T& w) {
        w.Create(nullptr, QString(), 0, 0);
        w.show();
        QApplication::processEvents();
        CheckWindow(what, &w);
        w.Close(0);
    }

    QStringList values;
};

TEST_P(DialogTexts, MessageBoxesShowOnlyTextsOfTheLanguage) {
    const QString saveError = GetLanguageText(QStringLiteral("FILE"), QStringLiteral("SAVE_ERROR"));
    { CMessageBox b(nullptr, saveError, kMsgBoxOkCancel, QStringLiteral("center"), false); Check("ok and cancel", b); }
    { CMessageBox b(nullptr, saveError, kMsgBoxYesNo, QStringLiteral("center"), false); Check("yes and no", b); }
    { CMessageBox b(nullptr, saveError, kMsgBoxOk, QStringLiteral("center"), false); Check("ok", b); }
    {
        CMessageBox b(nullptr, GetUiText(UiText::GifNoConvert), kMsgBoxOk, QStringLiteral("left"), false, GetUiText(UiText::GifGotIt));
        Check("GIF message", b);
    }
    {
        // the built-in skin, as shown when the skin archive is missing
        CMessageBox b(nullptr, GetUiText(UiText::MissingArchive), kMsgBoxOk, QStringLiteral("left"), true);
        Check("missing archive", b);
    }
}

TEST_P(DialogTexts, SmallDialogsShowOnlyTextsOfTheLanguage) {
    { DlgDeleteConfirm2 d; Check("delete confirmation", d); }
    { DlgSetDefaultViewer2 d; Check("default viewer prompt", d); }
    { DlgMouseWheelFavorite2 d; Check("mouse wheel question", d); }
    { DlgAbout2 d; Check("about box", d); }
}

TEST_P(DialogTexts, ConversionBoxAndItsListShowOnlyTextsOfTheLanguage) {
    const QStringList items = {GetUiText(UiText::ConvertJpeg), GetUiText(UiText::ConvertPng), GetUiText(UiText::ConvertTiff),
                               GetUiText(UiText::ConvertBmp)};
    CConvertMsgBox box(nullptr, QStringLiteral("picture.webp"), items);
    box.Create(nullptr, QString(), 0, 0);
    box.show();
    auto* toggle = box.FindControlAs<skin::COptionUI>(QStringLiteral("dropList"));
    ASSERT_NE(toggle, nullptr);
    toggle->Selected(true);
    QApplication::processEvents();
    CheckWindow(QStringLiteral("conversion box"), &box);
    ASSERT_NE(box.GetListWnd(), nullptr);
    CheckWindow(QStringLiteral("conversion list"), box.GetListWnd());
    box.Close(0);
}

TEST_P(DialogTexts, MenusShowOnlyTextsOfTheLanguage) {
    MessageRecorder owner;
    {
        CMainMenu menu(&owner);
        menu.ShowAt(QRect(600, 100, 40, 30), QRect(0, 0, 1600, 1000));
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(menu.FindControl(QStringLiteral("wheel_menu")), &enter);  // opens the sub-menu
        QApplication::processEvents();
        ASSERT_TRUE(menu.IsSubMenuVisible());
        CheckWindow(QStringLiteral("main menu"), &menu);
        menu.Close(0);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.jpg"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    for (bool fit : {true, false}) {
        CAppConfig::Instance().fit_flag = fit;
        CContextMenu menu(&owner, path, true);
        menu.ShowAt(QPoint(300, 100), QRect(0, 0, 1600, 1000), QRect(0, 0, 1600, 1000));
        QApplication::processEvents();
        CheckWindow(fit ? QStringLiteral("context menu at the fit ratio") : QStringLiteral("context menu zoomed"), &menu);
        menu.Close(0);
    }
}

TEST_P(DialogTexts, WelcomeScreenTextsAreOfTheLanguageAndFitTheirRoom) {
    const main_view::CWelcomeOpenItem open(1.0);
    const main_view::CWelcomeSlogonItem slogan(1.0);
    EXPECT_TRUE(IsLanguageText(open.Text(), values)) << open.Text().toStdString();
    EXPECT_TRUE(IsLanguageText(slogan.Text(), values)) << slogan.Text().toStdString();
    // The rooms resources/art/view_art.cpp leaves: 126 pixels at 18 for the label, 240 at 15 for
    // the slogan. A wider text would be drawn smaller; none should need it.
    QFont face(skin::MapFontFace(QStringLiteral("微软雅黑")));
    face.setPixelSize(18);
    face.setWeight(QFont::Medium);
    EXPECT_LE(QFontMetrics(face).horizontalAdvance(open.Text()), 126) << open.Text().toStdString();
    face.setPixelSize(15);
    face.setWeight(QFont::Normal);
    EXPECT_LE(QFontMetrics(face).horizontalAdvance(slogan.Text()), 240) << slogan.Text().toStdString();
}

TEST_P(DialogTexts, QtsOwnTextsAreTranslated) {
    // Qt ships no English translation of its own texts: they are English already.
    if (QString(GetParam()) == QLatin1String("en.ini")) GTEST_SKIP() << "Qt's texts are English";
    QTranslator translator;
    ASSERT_TRUE(LoadQtTranslation(translator, GetParam())) << "no Qt translation for " << GetParam();
    for (const char* source : {"File &name:", "&Open", "Files of type:"})
        EXPECT_NE(translator.translate("QFileDialog", source), QString()) << source;
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, DialogTexts, ::testing::ValuesIn(kLanguageFiles),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
