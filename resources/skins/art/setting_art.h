#pragma once
// The pictures of the settings dialog's own (setting.xml), drawn in skin units at `scale` device
// pixels per unit (1, and 2 for their @2x versions).
#include <QImage>

// The page list's icons, cells of 20 x 20 in page order: general (sliders), habits (cursor),
// file types (a picture file), screenshot (scissors), lock screen (padlock).
QImage SettingPageIcons(int scale);
