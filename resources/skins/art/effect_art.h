#pragma once
// The enhancement panel's pictures (effect.xml), drawn in panel units at `scale` device pixels
// per unit (1, and 2 for their @2x versions).
#include <QImage>

// The three icons (brighter, colourful, sharper) in cells of 32 x 32 panel units.
QImage EffectIconsSprite(int scale);
// The buttons' hover and pushed faces in cells of 72 x 88 units.
QImage EffectButtonFaces(int scale);
