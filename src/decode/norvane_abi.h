#pragma once
// The entry point of the last-chance decoder component ("Norvane.dll", libNorvane.so here).
// Plain C so the component can be built with any compiler:
//
//   NorvaneImage* load_image(const char16_t* path, void* factory);
//
// `path` is the picture's path, UTF-16, NUL-terminated; `factory` is reserved and passed as
// null. The result is null when the file cannot be decoded; otherwise the caller copies the
// pixels and hands the object back through its own `release` before unloading the library.
#include <cstdint>

extern "C" {

struct NorvaneImage {
    std::int32_t width;
    std::int32_t height;
    std::int32_t stride;           // bytes from one row to the next, at least width * 4
    const std::uint8_t* pixels;    // top row first; blue, green, red, alpha (straight alpha)
    void (*release)(NorvaneImage* self);
};

typedef NorvaneImage* (*NorvaneLoadImageFn)(const char16_t* path, void* factory);

}
