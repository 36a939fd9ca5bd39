#pragma once
// What the settings dialog's two number fields store for a text the user typed. Pure functions.
// An empty text stands for the default; a text that starts with a number (after blanks and an
// optional sign) is read up to its first other character and clamped; a text with no number
// stores nothing (nullopt), so a stray character never wipes the stored value.
#include <QString>

#include <optional>

// `max_zoom_ratio`: empty 8; above 31 becomes 32, below 5 becomes 4.
std::optional<int> MaxZoomFromText(const QString& text);
// `save_jpeg_quality`: empty 80; above 99 becomes 100, below 1 becomes 0.
std::optional<int> JpegQualityFromText(const QString& text);
