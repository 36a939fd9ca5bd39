/* Tessaly: registers the viewer as the desktop's program for pictures. Plain C, loaded on demand
 * by the viewer and the tray program ("Tessaly.dll", here libTessaly.so in the program folder).
 *
 * It is the one writer of the user's MIME defaults ($XDG_CONFIG_HOME/mimeapps.list) and of the
 * viewer's desktop entry ("glimmora.desktop" in $XDG_DATA_HOME/applications). Every write holds
 * one lock across processes, keeps every line of the user's file that it does not own (other
 * programs' defaults, other sections, comments; a line no reader can parse is kept as a comment)
 * and replaces the file in one rename; a symbolic link stays a link and its target is written.
 * A file that exists but cannot be read is never written. The defaults it takes over are noted
 * in the data folder and given back by UnInstall.
 * Any thread; nothing is kept between calls; failures are silent (the file stays as it was). */
#ifndef TESSALY_H
#define TESSALY_H

#include <uchar.h>

#if defined(__GNUC__)
#define TESSALY_EXPORT __attribute__((visibility("default")))
#else
#define TESSALY_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Applies the settings dialog's choices: a NUL-terminated UTF-16 text of records "|ext:v|"
 * (v 1: the viewer opens that extension's type; 0: the type goes back to what opened it before). */
TESSALY_EXPORT void SetAssociation(const char16_t* record);
/* Makes the viewer the default for every picture type it offers; the argument is unused (0). */
TESSALY_EXPORT void SetDefaultImageViewer(int reserved);
/* Gives back every type the viewer took over and removes its desktop entry; the argument names
 * the user whose defaults change and is only accepted as the current user (0x80000001). */
TESSALY_EXPORT void UnInstall(int userKey);
/* Non-zero when the viewer is the default for JPEG, PNG, GIF, WebP, BMP and TIFF. */
TESSALY_EXPORT int IsAssociationOK(void);

#ifdef __cplusplus
}
#endif

#endif
