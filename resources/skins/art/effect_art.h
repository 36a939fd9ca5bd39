#pragma once
// The enhancement panel's buttons (effect.xml).
#include <QImage>

// Sprite of the three buttons (brighter, colourful, sharper) in columns of 144 x 176 pixels,
// drawn at twice the panel's 72 x 88 so it stays crisp on double-density screens; rows are the
// normal, hot and pushed faces.
QImage EffectButtonsSprite();
