// libFuzzer target for the last-chance decoder's entry point: every input is handed to
// load_image as a file (the component finds the format from the bytes, as it does for the viewer)
// and a picture that comes back is read whole and given back.
#include "norvane.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("glimmora-norvane-fuzz", 0);
    if (fd < 0) return 0;
    if (ftruncate(fd, 0) != 0) return 0;
    if (size && pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const std::u16string wide(path.begin(), path.end());
    NorvaneImage* image = load_image(wide.c_str(), nullptr);
    if (!image) return 0;
    // Every row as far as the stride says: a short buffer is a finding for AddressSanitizer.
    unsigned sum = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width * 4; ++x) sum += image->pixels[std::size_t(y) * image->stride + x];
    image->release(image);
    return int(sum & 0);
}
