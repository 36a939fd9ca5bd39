#pragma once
// The payload of a hand-over message: a UTF-16 text with its terminating zero.
#include <QByteArray>
#include <QString>

// (length + 1) x 2 bytes: the text and its terminating zero.
QByteArray EncodeHandoverText(const QString& text);
// Accepts only a whole, zero-terminated UTF-16 text (an even byte count ending in a zero unit);
// the text ends at its first zero.
bool DecodeHandoverText(const QByteArray& payload, QString& text);
