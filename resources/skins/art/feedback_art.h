#pragma once
// The pictures of the feedback dialog (questionnaire.xml), drawn in skin units at `scale`
// device pixels per unit (1, and 2 for their @2x versions).
#include <QImage>

// The mark before an input tip, 14 x 14: an exclamation mark on the accent colour.
QImage FeedbackTip(int scale);
