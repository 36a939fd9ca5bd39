// A stand-in for the last-chance decoder component: it "decodes" text files of the form
// "NVTEST w h r g b" into a flat picture, and counts the objects handed back to it.
#include "decode/norvane_abi.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int g_live = 0;
int g_released = 0;

struct Owned {
    NorvaneImage image;
    std::vector<std::uint8_t> pixels;
};

void Release(NorvaneImage* self) {
    delete reinterpret_cast<Owned*>(self);
    --g_live;
    ++g_released;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) NorvaneImage* load_image(const char16_t* path, void*) {
    std::string narrow;
    for (const char16_t* p = path; *p; ++p) narrow += char(*p);  // test paths are ASCII
    std::FILE* f = std::fopen(narrow.c_str(), "rb");
    if (!f) return nullptr;
    int w = 0, h = 0, r = 0, g = 0, b = 0;
    const int got = std::fscanf(f, "NVTEST %d %d %d %d %d", &w, &h, &r, &g, &b);
    std::fclose(f);
    if (got != 5 || w <= 0 || h <= 0) return nullptr;
    auto* owned = new Owned;
    const int stride = w * 4 + 8;  // rows wider than the picture: the caller must honour stride
    owned->pixels.assign(std::size_t(stride) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = &owned->pixels[std::size_t(y) * stride + x * 4];
            px[0] = std::uint8_t(b); px[1] = std::uint8_t(g); px[2] = std::uint8_t(r); px[3] = 255;
        }
    owned->image = {w, h, stride, owned->pixels.data(), &Release};
    ++g_live;
    return &owned->image;
}

extern "C" __attribute__((visibility("default"))) int norvane_test_live() { return g_live; }
extern "C" __attribute__((visibility("default"))) int norvane_test_released() { return g_released; }
