#pragma once
// What the view asks for the picture: a frame scaled ahead of time, drawn into a rectangle.
// Still pictures and animations each have their own pre-renderer behind this interface.
#include <QPainter>

class FCObjImage;

class CPreRender {
public:
    virtual ~CPreRender() = default;
    // The current frame, whatever its quality; with `completeOnly`, only a frame marked final.
    virtual const FCObjImage* GetFrameBitmap(bool completeOnly) = 0;
    // Draws the picture so that it fills the rectangle (right and bottom exclusive).
    virtual void Draw(QPainter& target, int left, int top, int right, int bottom) = 0;
};
