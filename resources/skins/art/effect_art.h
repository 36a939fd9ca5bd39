#pragma once
// The enhancement panel's pictures (effect.xml), drawn at twice the panel's size so they stay
// crisp on double-density screens.
#include <QImage>

// The three icons (brighter, colourful, sharper) in cells of 64 x 64 pixels (32 x 32 panel units).
QImage EffectIconsSprite();
// The buttons' hover and pushed faces in cells of 144 x 176 pixels (72 x 88 units).
QImage EffectButtonFaces();
