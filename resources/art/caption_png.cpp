// The caption buttons' pictures live in this library's resources (":/glimmora/png/<number>.png").
// A static library's resources need an explicit start, which the main window calls.
#include <QtCore/QtGlobal>

void InitCaptionPictures() { Q_INIT_RESOURCE(glimmora_caption_png); }
