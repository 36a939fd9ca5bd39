/* Pelorus: the viewer's format converter. Plain C, loaded on demand by the viewer
 * ("imaging\Pelorus.dll", here imaging/libPelorus.so in the program folder). */
#ifndef PELORUS_H
#define PELORUS_H

#include <uchar.h>

#if defined(__GNUC__)
#define PELORUS_EXPORT __attribute__((visibility("default")))
#else
#define PELORUS_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ConvertImgEx flag: an existing target file is replaced (whole, in one rename). */
#define PELORUS_REPLACE_EXISTING 1

/* Writes the picture `source` to `target` as the type the target's extension names (.bmp,
 * .jpg/.jpeg/.jfif/.jpe, .gif, .tif/.tiff, .png), decoded as the viewer decodes it. Paths are
 * NUL-terminated UTF-16. `quality` is the JPEG quality 0-100 (clamped). `orientation` 1-8 is the
 * EXIF orientation the picture is shown with and replaces the file's own, so a turn made in the
 * viewer goes along; -1 (or any other value) means the picture has no EXIF information and is
 * written as decoded. The new file is written beside the target and renamed into place, so the
 * target name never holds a half-written file.
 * An existing target (or a symbolic link of that name) is refused, also one that appears while
 * the picture is written: only ConvertImgEx with PELORUS_REPLACE_EXISTING replaces it.
 * Returns non-zero on success; 0 when the source cannot be decoded, the target type cannot be
 * written, the target exists, or writing fails (the target is then unchanged and nothing is
 * left behind). Any thread; nothing is kept between calls; the caller keeps its strings. */
PELORUS_EXPORT int ConvertImg(const char16_t* source, const char16_t* target, int quality, int orientation);
/* The same with flags (PELORUS_REPLACE_EXISTING). */
PELORUS_EXPORT int ConvertImgEx(const char16_t* source, const char16_t* target, int quality, int orientation,
                                int flags);

#ifdef __cplusplus
}
#endif

#endif
