// A skin names language keys for its texts: textkey="SECTION:KEY", tooltipkey="SECTION:KEY".
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <memory>

#include "lang/language.h"
#include "platform/skin/skin_builder.h"
#include "platform/skin/skin_controls.h"
#include "platform/skin/skin_window.h"
#include "skin_fixture.h"

using namespace skin;

namespace {

// A language file of its own in the test program's locales folder, current while the test runs.
class SkinLanguageTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        QDir().mkpath(LocalesFolder());
        // The process number keeps test programs that run at the same time from sharing one file.
        m_name = QStringLiteral("zz_skin_%1.ini").arg(QCoreApplication::applicationPid());
        QFile f(GetLocalePath(m_name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[SKIN_T]\nTITLE=Delete Image\nCLOSE=Close\n[OTHER]\nOK=Yes please\n");
        // The text must be on disk before ChooseLanguageFile reads it.
        f.close();
        ASSERT_EQ(ChooseLanguageFile(m_name), m_name);
    }
    // The chosen language is shared by the whole process, so it is set back here. Otherwise later
    // tests would go on with texts from a file that has been deleted.
    void TearDown() override {
        QFile::remove(GetLocalePath(m_name));
        ChooseLanguageFile(QStringLiteral("en.ini"));
    }
    QString m_name;
};

// Owns the control tree; pointers from Find are good only as long as this object lives.
struct Built {
    std::unique_ptr<CControlUI> root;
    // Searches the controls below the root, not the root itself, and gives null if no name fits.
    // The root must not be null.
    CControlUI* Find(const QString& name) const {
        for (CControlUI* c : root->findChildren<CControlUI*>())
            if (c->GetName() == name) return c;
        return nullptr;
    }
};

// Wraps the controls in the smallest complete skin and builds it without a window. A parse error
// fails the calling test but still returns, so callers check the root or the control they look up.
Built Build(const QByteArray& controls) {
    WindowInfo info;
    QString error;
    Built b;
    b.root.reset(BuildSkin("<Window size='100,100'><VerticalLayout>" + controls + "</VerticalLayout></Window>", nullptr,
                           &info, &error));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return b;
}

}  // namespace

TEST_F(SkinLanguageTextTest, TextsAndToolTipsComeFromTheFileAndFallBackToTheLiteral) {
    // Each case gives the text and the tool tip expected for control "c"; both are always
    // compared, so a key meant for one can't slip into the other. The first two cases differ only
    // in the order of the attributes: a literal that comes after its key must not overwrite the
    // text that was found. A key without a match leaves the literal, or an empty text if there is
    // none.
    const struct {
        const char* what;
        QByteArray control;
        QString text, toolTip;
    } cases[] = {
        {"key in the file", "<Label name='c' text='删除图片' textkey='SKIN_T:TITLE'/>", "Delete Image", ""},
        {"key before the literal", "<Label name='c' textkey='SKIN_T:TITLE' text='删除图片'/>", "Delete Image", ""},
        {"other section", "<Button name='c' text='确定' textkey='OTHER:OK'/>", "Yes please", ""},
        {"blanks around the parts", "<Label name='c' text='x' textkey=' SKIN_T : TITLE '/>", "Delete Image", ""},
        {"key missing", "<Label name='c' text='删除图片' textkey='SKIN_T:NOPE'/>", QString::fromUtf8("删除图片"), ""},
        {"section missing", "<Label name='c' text='删除' textkey='NOPE:TITLE'/>", QString::fromUtf8("删除"), ""},
        {"no colon", "<Label name='c' text='删除' textkey='SKIN_T'/>", QString::fromUtf8("删除"), ""},
        {"empty key part", "<Label name='c' text='删除' textkey='SKIN_T:'/>", QString::fromUtf8("删除"), ""},
        {"no literal, key missing", "<Label name='c' textkey='SKIN_T:NOPE'/>", "", ""},
        {"tool tip from the file", "<Button name='c' tooltip='关闭' tooltipkey='SKIN_T:CLOSE'/>", "", "Close"},
        {"tool tip key missing", "<Button name='c' tooltip='关闭' tooltipkey='SKIN_T:NOPE'/>", "", QString::fromUtf8("关闭")},
        {"both", "<Option name='c' text='a' textkey='OTHER:OK' tooltip='b' tooltipkey='SKIN_T:CLOSE'/>", "Yes please", "Close"},
        {"list row", "<List name='l'><ListLabelElement name='c' text='a' textkey='SKIN_T:TITLE'/></List>", "Delete Image", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Built b = Build(c.control);
        ASSERT_NE(b.root, nullptr);
        CControlUI* control = b.Find(QStringLiteral("c"));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetText(), c.text);
        EXPECT_EQ(control->GetToolTip(), c.toolTip);
    }
}

TEST_F(SkinLanguageTextTest, MalformedReferencesAreLogged) {
    // Has to come before Build, since the reference is looked at while the skin is being built.
    LogCapture log;
    Build("<Label name='c' text='x' textkey='NOCOLON'/>");
    EXPECT_TRUE(log.Has(QStringLiteral("NOCOLON"))) << log.lines.join('\n').toStdString();
}

// Uses no fixture, so no language file is written.
TEST(SkinLanguageText, WithoutALanguageFileTheLiteralsStay) {
    TestApp();
    ChooseLanguageFile(QStringLiteral("en.ini"));  // not in the test program's locales folder
    // If this file existed, a found key could replace the literals and the checks below would say
    // nothing about the fallback.
    ASSERT_FALSE(QFile::exists(GetLocalePath(QStringLiteral("en.ini"))));
    // Both keys have the proper SECTION:KEY form, so it is the lack of a file and not a malformed
    // reference that leaves the literals.
    const Built b = Build("<Label name='c' text='打开图片' textkey='SKIN_MENU:OPEN' tooltip='t' tooltipkey='SKIN_MENU:OPEN'/>");
    ASSERT_NE(b.Find(QStringLiteral("c")), nullptr);
    EXPECT_EQ(b.Find(QStringLiteral("c"))->GetText(), QString::fromUtf8("打开图片"));
    EXPECT_EQ(b.Find(QStringLiteral("c"))->GetToolTip(), QStringLiteral("t"));
}
