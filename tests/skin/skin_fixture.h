/*
 * Builds the input for skin tests and records what comes out. WriteZip and SolidPng make an
 * archive with skins and sprite sheets on disk, and RecordingWindow loads a skin from such an
 * archive and writes down each notification, click and message as text. LogCapture collects the
 * skin layer's log lines and must be created before the action whose lines are wanted, as it sees
 * nothing from earlier.
 */
#pragma once
// Helpers for skin tests: a QApplication, zip archives written on the fly, a window that
// records what the layer tells it.
#include <zip.h>

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>

#include <ostream>
#include <QStringList>

#include "support/qt_print.h"
#include "platform/skin/skin_archive.h"
#include "platform/skin/skin_common.h"
#include "platform/skin/skin_window.h"
#include "support/test_app.h"



// Writes a zip archive with the given entries; true on success.
inline bool WriteZip(const QString& path, const QMap<QString, QByteArray>& entries) {
    int err = 0;
    zip_t* z = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    // libzip reads the buffers only in zip_close, so the bytes have to stay alive until then. The
    // 0 passed to zip_source_buffer leaves their ownership here.
    QList<QByteArray> keep;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        keep.append(it.value());
        zip_source_t* s = zip_source_buffer(z, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
        if (!s || zip_file_add(z, it.key().toUtf8().constData(), s, ZIP_FL_OVERWRITE) < 0) {
            // Drops the pending changes without writing an archive.
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

// A solid PNG of the given size (cells of a sprite are told apart by colour).
inline QByteArray SolidPng(int w, int h, const QList<QColor>& cellColors) {
    QImage img(w, h, QImage::Format_ARGB32);
    const int cells = int(cellColors.size());
    // Spreads the columns evenly over the colours: with w = 30 and three colours, x = 10 gives
    // cell 1 and x = 29 gives cell 2. At least one colour is needed.
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) img.setPixelColor(x, y, cellColors[qMin(cells - 1, x * cells / w)]);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

class RecordingWindow : public skin::CSkinWindow {
public:
    RecordingWindow(QString archive, QString skinFile) : m_archive(std::move(archive)), m_skin(std::move(skinFile)) {}
    QString GetWindowClassName() const override { return QStringLiteral("RecordingWindow"); }
    QString GetSkinFile() const override { return m_skin; }
    QString GetZIPFileName() const override { return m_archive; }
    void InitWindow() override { ++initCount; }
    // Records "type:sender:wParam", such as "selectchanged:b:1", then hands the message on so the
    // base class still handles it. The name is empty when there is no sender.
    void Notify(skin::TNotifyUI& msg) override {
        events.append(msg.sType + ':' + (msg.pSender ? msg.pSender->GetName() : QString()) + ':' +
                      QString::number(msg.wParam));
        skin::CSkinWindow::Notify(msg);
    }
    void OnClick(skin::TNotifyUI& msg) override { clicks.append(msg.pSender->GetName()); }
    qintptr HandleCustomMessage(unsigned uMsg, qintptr w, qintptr l, bool& handled) override {
        custom.append(QStringLiteral("%1:%2:%3").arg(uMsg).arg(w).arg(l));
        // Marks each message that gets here as dealt with, so the caller takes the 0 as the
        // answer.
        handled = true;
        return 0;
    }
    QStringList Filtered(const QString& type) const {
        QStringList out;
        // The colon is part of the match, so a type that only starts with the same letters is left
        // out.
        for (const QString& e : events)
            if (e.startsWith(type + ':')) out.append(e);
        return out;
    }
    int initCount = 0;
    QStringList events, clicks, custom;

private:
    QString m_archive, m_skin;
};

// Collects the layer's log lines while alive.
class LogCapture {
public:
    LogCapture() {
        skin::SetLogListener([this](const QString& l) { lines.append(l); });
    }
    // Clears the listener and doesn't restore an earlier one, so two captures must not overlap.
    ~LogCapture() { skin::SetLogListener(nullptr); }
    bool Has(const QString& part) const {
        for (const QString& l : lines)
            if (l.contains(part)) return true;
        return false;
    }
    QStringList lines;
};
