#pragma once
// The pictures of the resize dialog's own (modifysize.xml), drawn in skin units at `scale` device
// pixels per unit (1, and 2 for their @2x versions).
#include <QImage>

// The lock's check box, cells of 16 x 16: off, off hot, on, on hot.
QImage LockCheck(int scale);
