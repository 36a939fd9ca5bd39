#pragma once
// What the picture generators share.
#include <QImage>
#include <QString>

#include <cstdio>

// Writes a PNG; says so on standard error when it cannot.
inline bool SavePng(const QImage& img, const QString& path) {
    if (img.save(path, "PNG")) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}
