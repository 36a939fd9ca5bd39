#pragma once
// The pictures of the picture-information window's skin (imginfo.xml), drawn in skin units at
// `scale` device pixels per unit (1, and 2 for their @2x versions).
#include <QImage>

// The card's top: a faint warm band under the caption row, under an accent line.
QImage InfoHeadBand(int scale);
