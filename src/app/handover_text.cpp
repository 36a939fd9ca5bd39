/*
 * Turns a text into the zero-terminated UTF-16 bytes of a hand-over and back.
 */
#include "app/handover_text.h"

QByteArray EncodeHandoverText(const QString& text) {
    QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    bytes.append(2, '\0');
    return bytes;
}

bool DecodeHandoverText(const QByteArray& payload, QString& text) {
    if (payload.size() < 2 || payload.size() % 2 != 0) return false;
    const auto* units = reinterpret_cast<const char16_t*>(payload.constData());
    const qsizetype count = payload.size() / 2;
    if (units[count - 1] != 0) return false;
    // The last unit is known to be zero here, so the scan cannot leave the payload.
    qsizetype length = 0;
    while (units[length] != 0) ++length;
    text = QString::fromUtf16(units, length);
    return true;
}
