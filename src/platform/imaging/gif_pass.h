#pragma once
// One giflib pass over a GIF file, read through our own stream: the images in file order,
// extensions passed over. Used on one thread at a time.
#include "platform/imaging/file_stream.h"

#include <gif_lib.h>

namespace imaging {

class GifPass {
public:
    explicit GifPass(FileRange range) : m_reader(std::move(range)) {}
    ~GifPass();
    GifPass(const GifPass&) = delete;
    GifPass& operator=(const GifPass&) = delete;

    // Reads the screen descriptor; false when giflib cannot.
    bool Open();
    enum class Step {
        Image,   // the next image's descriptor is read (Gif()->Image); its raster follows
        End,     // no further image: the file ends, or is cut or damaged before a descriptor
        Broken,  // an extension block cut short
    };
    Step NextImage();
    GifFileType* Gif() const { return m_gif; }
    // The colour table of the image just read: its own, else the screen's; nullptr for none.
    const ColorMapObject* ColorMap() const;
    // The stream giflib reads; after an image descriptor it stands at the raster's first sub-block.
    StreamReader& Reader() { return m_reader; }
    // True once a read failed: the file shrank since it was opened.
    bool Failed() const { return m_reader.Failed(); }

private:
    StreamReader m_reader;
    GifFileType* m_gif = nullptr;
};

}  // namespace imaging
