#pragma once
// Shared pieces of the toolbar tests: the application object, a temporary data folder, a
// language file of the test's own with recognisable tooltip texts, and a main window that
// records the commands its child windows post.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

#include "app_config.h"
#include "lang/language.h"
#include "mainwnd/main_command.h"
#include "support/event_pump.h"
#include "support/temp_root.h"
#include "support/test_app.h"



// Lets queued events run (posted commands are queued calls).
inline void Flush() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// The tooltip text the test language file gives key n of section "TOOLBAR".
inline QString TipText(int n) { return QStringLiteral("tip %1").arg(n); }

// Writes a language file of this process into the test programs' locales folder and makes it
// current; removed again at the end.
class TestLanguage {
public:
    TestLanguage() {
        CAppConfig::Instance();  // loading the settings chooses a language: do it first
        QDir().mkpath(LocalesFolder());
        m_name = QStringLiteral("zz_toolbar_%1.ini").arg(QCoreApplication::applicationPid());
        QFile f(GetLocalePath(m_name));
        if (f.open(QIODevice::WriteOnly)) {
            QByteArray text = "[TOOLBAR]\n";
            for (int n = 1; n <= 18; ++n) text += QByteArray::number(n) + "=" + TipText(n).toUtf8() + "\n";
            f.write(text);
        }
        f.close();
        ChooseLanguageFile(m_name);
    }
    ~TestLanguage() {
        QFile::remove(GetLocalePath(m_name));
        ChooseLanguageFile(QStringLiteral("en.ini"));
    }

private:
    QString m_name;
};

// Stands in for the main window: records every command posted to it.
class RecordingMainWindow : public QWidget, public IMainCommandTarget {
public:
    void OnCommand(int id) override { commands.push_back(id); }
    std::vector<int> commands;
};
