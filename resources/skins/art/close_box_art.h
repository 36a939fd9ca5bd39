#pragma once
// The dialogs' close box: cells of 30 x 30 skin units (normal, hot, pushed), drawn at `scale`
// device pixels per unit (2 for an @2x picture).
#include <QImage>

QImage CloseBoxSprite(int scale);
