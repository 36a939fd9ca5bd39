#pragma once
// The effect framework: an effect changes an FCObjImage pixel by pixel or as a whole,
// driven by FCObjImage::RunEffect, which reports progress and can be cancelled.
#include <cstdint>

class FCObjImage;

class FCProgressObserver {
public:
    FCProgressObserver() = default;
    virtual ~FCProgressObserver() = default;
    // percent 0-100; false asks the running effect to stop.
    virtual bool ReportProgress(int percent) = 0;

    bool IsCancelled() const { return m_cancelled != 0; }
    void SetCancelled(bool cancelled) { m_cancelled = cancelled ? 1 : 0; }

private:
    std::int32_t m_cancelled = 0;
};

class FCImageEffect {
public:
    enum ProcessMode {
        PROCESS_TYPE_WHOLE = 0,
        PROCESS_TYPE_PIXEL = 1,
    };

    virtual ~FCImageEffect() = default;
    // The base takes 24- and 32-bit images.
    virtual bool CanProcess(const FCObjImage& image);
    virtual int GetProcessMode() { return PROCESS_TYPE_PIXEL; }
    // Called once per run before any pixel; effects build their tables here.
    virtual void Prepare(FCObjImage& image) {}
    // `pixel` points at pixel (x, y); x runs fastest, rows top to bottom.
    virtual void DoPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {}
    // One row of a pixel-mode run: DoPixel for x = 0 .. width - 1. Effects whose pixels are
    // cheap override it with a loop that gives the very same bytes without a call per pixel.
    virtual void DoRow(FCObjImage& image, int y, std::uint8_t* row);
    virtual void DoWholeImage(FCObjImage& image, FCProgressObserver* observer) {}
};

// Left-right flip; the middle column of an odd width stays.
class FCEffectMirror : public FCImageEffect {
public:
    void DoPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;
};
