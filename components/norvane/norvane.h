/* Norvane: the viewer's last-chance decoder. Plain C, loaded by the viewer only when its own
 * decoders and Qt's readers refuse a file ("Norvane.dll", here libNorvane.so in the program
 * folder). Formats are found from the file's content, never its name. */
#ifndef NORVANE_H
#define NORVANE_H

#include <stdint.h>
#include <uchar.h>

#if defined(__GNUC__)
#define NORVANE_EXPORT __attribute__((visibility("default")))
#else
#define NORVANE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A decoded picture: upright (the file's rotation and mirroring applied), in sRGB, blue, green,
 * red, alpha per pixel with straight alpha, top row first. */
struct NorvaneImage {
    int32_t width;
    int32_t height;
    int32_t stride; /* bytes from one row to the next, at least width * 4 */
    const uint8_t* pixels;
    void (*release)(struct NorvaneImage* self); /* frees the picture; call it before unloading */
};

/* Decodes the picture at `path` (NUL-terminated UTF-16); `factory` is reserved (null).
 * Returns null when the file is missing, of no format this library reads, damaged, or larger
 * than the viewer's pixel limit; otherwise the caller hands the result to its `release`.
 * Any thread; calls do not share state. */
NORVANE_EXPORT struct NorvaneImage* load_image(const char16_t* path, void* factory);

#ifdef __cplusplus
}
#endif

#endif
