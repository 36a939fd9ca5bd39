#pragma once
// Shared set-up of the pre-renderer tests: an application object, private cache folders,
// pictures generated on the spot, and a message window that counts what reaches it.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>

#include <map>

#include "app_config.h"
#include "decode/current_image_state.h"
#include "platform/shell/thumbnail_cache.h"
#include "support/temp_root.h"
#include "view_render/event_pump.h"
#include "view_render/message_window.h"
#include "view_render/system_cache.h"
#include "view_render/view_render.h"
#include "support/gui_app.h"

// A picture with detail everywhere (so that blurred and sharp versions differ) and a known
// colour in each quadrant.
inline QImage PatternPicture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const bool right = x >= w / 2, bottom = y >= h / 2;
            const int base = (right ? 140 : 40) + (bottom ? 60 : 0);
            const int stripe = ((x / 3 + y / 3) % 2) ? 30 : -30;
            row[x] = qRgb(base + stripe, right ? 200 : 60, bottom ? 200 : 60);
        }
    }
    return image;
}

inline QByteArray EncodedPicture(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 92);
    return bytes;
}

class CountingWindow : public FCMessageWindow {
public:
    CountingWindow() { Create(); }
    FCMsgResult OnMessage(std::uint32_t message, FCMsgParam, FCMsgParam) override {
        ++counts[message];
        return 1;
    }
    std::map<std::uint32_t, int> counts;
};

class PreRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureGuiApplication();
        CAppConfig& c = CAppConfig::Instance();
        c.max_zoom_ratio = 8;
        c.long_image_mode = false;
        c.preload_enable = true;
        c.ignore_embedded_icc = false;
        platform::ThumbnailCache::Instance().ClearMemory();
        platform::ThumbnailCache::Instance().SetMemoryCapacity(6);
        CCurrentImageState::Instance().Close();
        CSystemCache::ReleaseInstance();
    }
    void TearDown() override {
        CCurrentImageState::Instance().Close();
        // Late writes into the shared cache must not land in a folder being removed.
        platform::ThumbnailCache::Instance().WaitForPendingWrites();
        CSystemCache::ReleaseInstance();
        GetViewRenderHooks() = {};
    }
    QString WritePicture(const QString& name, int w, int h, const char* format = "JPEG") {
        return root.writeFile("pics/" + name, EncodedPicture(PatternPicture(w, h), format));
    }

    TempRoot root;
};
