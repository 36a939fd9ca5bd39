#pragma once
// The off-screen surface each view is composed into before it is copied to the window.
#include <QImage>

namespace view_render {

class CBufferedView {
public:
    CBufferedView(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    QImage& Image() { return m_image; }
    const QImage& Image() const { return m_image; }
    // Moves the content by (dx, dy) in place; what moves out is lost, what is uncovered keeps
    // old pixels until it is drawn again.
    void Shift(int dx, int dy);

private:
    int m_width;
    int m_height;
    QImage m_image;
};

}  // namespace view_render
