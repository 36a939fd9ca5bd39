#include <gtest/gtest.h>

#include <QDir>

#include "platform/system/profile_file.h"

#include "ipc/hot_key_value.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "ipc/ipc_message.h"
#include "ipc/tray_messages.h"
#include "platform/system/folders.h"
#include "support/temp_root.h"
#include "tray_dispatch.h"
#include "tray_settings.h"

namespace {

struct Calls {
    int quits = 0;
    std::vector<std::pair<std::string, int>> intExports;
    std::vector<QString> records;
    std::vector<std::string> signalsSeen;
};

class TrayDispatchTest : public ::testing::Test {
protected:
    TrayDispatchTest() : settings(platform::DataFolder()), dispatch(settings, Hooks()) {
        QDir().mkpath(platform::DataFolder());  // the viewer's, which the tray never makes
        QObject::connect(&dispatch, &CTrayDispatch::hotKeyChanged, [this](int v) { calls.signalsSeen.push_back("hotkey " + std::to_string(v)); });
        QObject::connect(&dispatch, &CTrayDispatch::lockScreenChanged, [this](bool on) { calls.signalsSeen.push_back(std::string("lock ") + (on ? "1" : "0")); });
        QObject::connect(&dispatch, &CTrayDispatch::lockScreenMinutesChanged, [this](int m) { calls.signalsSeen.push_back("minutes " + std::to_string(m)); });
    }
    CTrayDispatch::Hooks Hooks() {
        CTrayDispatch::Hooks hooks;
        hooks.quit = [this] { ++calls.quits; };
        hooks.callIntExport = [this](const char* name, int v) { calls.intExports.emplace_back(name, v); };
        hooks.setAssociation = [this](const QString& record) { calls.records.push_back(record); };
        return hooks;
    }
    static IPC::Message Ints(unsigned type, std::initializer_list<int> values) {
        IPC::Message m(1, type, 2);
        for (int v : values) m.WriteInt(v);
        return m;
    }
    static IPC::Message Choice(const std::string& extension, int chosen) {
        IPC::Message m(1, 4, 2);
        m.WriteString(extension);
        m.WriteInt(chosen);
        return m;
    }
    // Delivered as the channel does: a read-only view of the bytes.
    void Deliver(const IPC::Message& m) { dispatch.OnMessage(IPC::Message(m.data(), m.size())); }

    TempRoot root;
    Calls calls;
    CTraySettings settings;
    CTrayDispatch dispatch;
};

TEST_F(TrayDispatchTest, ListensOnTheTrayRoutingId) { EXPECT_EQ(dispatch.GetRoutingId(), 1); }

TEST_F(TrayDispatchTest, FileTypeChoicesGoToTheAssociationComponent) {
    Deliver(Choice("open", 1));
    Deliver(Choice("open", 0));
    Deliver(Choice("png", 1));
    Deliver(Choice("jpeg", 0));
    const std::vector<std::pair<std::string, int>> ints = {{"SetDefaultImageViewer", 0}, {"UnInstall", int(0x80000001u)}};
    EXPECT_EQ(calls.intExports, ints);
    EXPECT_EQ(calls.records, (std::vector<QString>{"|png:1|", "|jpeg:0|"}));
}

TEST_F(TrayDispatchTest, ExtensionsThatCouldForgeARecordAreDropped) {
    for (const char* bad : {"png|gif:1", "", "j:pg", "PNG", "../x", "averyveryverylongext", "p g"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(IsRecordableExtension(bad));
        Deliver(Choice(bad, 1));
    }
    EXPECT_TRUE(calls.records.empty());
    EXPECT_TRUE(calls.intExports.empty());
    for (const char* good : {"jpg", "jp2", "heic", "webp"}) EXPECT_TRUE(IsRecordableExtension(good)) << good;
}

TEST_F(TrayDispatchTest, SettingsAreStoredAndHandedToTheTools) {
    Deliver(Ints(tray_messages::kTypeQuickIndexes, {1}));
    Deliver(Ints(tray_messages::kTypeHotKey, {0x444}));
    Deliver(Ints(tray_messages::kTypeLockScreen, {1}));
    Deliver(Ints(tray_messages::kTypeLockScreenMinutes, {30}));
    EXPECT_EQ(settings.Stored(tray_keys::kQuickIndexes), 1);
    EXPECT_EQ(settings.Stored(tray_keys::kHotKey), 0x444);
    EXPECT_EQ(settings.Stored(tray_keys::kLockScreen), 1);
    EXPECT_EQ(settings.Stored(tray_keys::kLockScreenMinutes), 30);
    EXPECT_EQ(calls.signalsSeen, (std::vector<std::string>{"hotkey 1092", "lock 1", "minutes 30"}));
    EXPECT_TRUE(QFile::exists(platform::DataFolder() + "tray.ini"));
    // The hot key where the viewer's settings dialog reads it.
    EXPECT_EQ(platform::GetProfileString("Default", "sniptool_hotkey", QString(), 32, platform::DataFolder() + "config.ini"),
              "1092");

    // A tray started later hands the same values on.
    Calls later;
    CTraySettings again(platform::DataFolder());
    CTrayDispatch restarted(again, {});
    QObject::connect(&restarted, &CTrayDispatch::hotKeyChanged, [&](int v) { later.signalsSeen.push_back("hotkey " + std::to_string(v)); });
    QObject::connect(&restarted, &CTrayDispatch::lockScreenMinutesChanged, [&](int m) { later.signalsSeen.push_back("minutes " + std::to_string(m)); });
    restarted.ApplyStored();
    EXPECT_EQ(later.signalsSeen, (std::vector<std::string>{"hotkey 1092", "minutes 30"}));
}

TEST_F(TrayDispatchTest, AFirstTrayStartsWithAltDAndNotesIt) {
    std::vector<int> keys;
    QObject::connect(&dispatch, &CTrayDispatch::hotKeyChanged, [&](int v) { keys.push_back(v); });
    dispatch.ApplyStored();
    EXPECT_EQ(keys, std::vector<int>{hot_key::kDefaultValue});
    EXPECT_EQ(settings.Stored(tray_keys::kHotKey), hot_key::kDefaultValue);
    // A hot key the user cleared (0) stays cleared.
    Deliver(Ints(tray_messages::kTypeHotKey, {0}));
    keys.clear();
    dispatch.ApplyStored();
    EXPECT_EQ(keys, std::vector<int>{0});
}

TEST_F(TrayDispatchTest, QuitOnTypeTwoAndNothingForShortOrUnknownMessages) {
    Deliver(Ints(tray_messages::kTypeHotKey, {}));               // no value
    Deliver(Ints(tray_messages::kTypeLockScreenMinutes, {}));    // no value
    Deliver(Ints(99, {1}));                                      // unknown type
    IPC::Message truncatedChoice(1, 4, 2);
    truncatedChoice.WriteString("png");                          // no chosen value
    Deliver(truncatedChoice);
    EXPECT_EQ(calls.quits, 0);
    EXPECT_TRUE(calls.signalsSeen.empty());
    EXPECT_TRUE(calls.records.empty());
    EXPECT_FALSE(settings.Stored(tray_keys::kHotKey).has_value());
    Deliver(Ints(tray_messages::kTypeCompleteExit, {}));
    EXPECT_EQ(calls.quits, 1);
}

}  // namespace
