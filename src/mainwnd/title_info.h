#pragma once
// The title model: file name, picture size, position in the folder, zoom, shooting date and,
// for a multi-page file, which page is shown, turned into the text of the title label and the
// window caption.
#include <QString>

class CExifInfo;

// Where the title goes: the main window's label and caption.
class ITitleSink {
public:
    virtual ~ITitleSink() = default;
    // Width the label needs for the text, in pixels.
    virtual int MeasureTitle(const QString& text) = 0;
    virtual int TitleLabelWidth() const = 0;
    // Message 0x5220: resize the title label.
    virtual void ResizeTitleLabel(int width, int height) = 0;
    virtual void SetTitleLabelText(const QString& text) = 0;
    virtual void SetCaption(const QString& caption) = 0;
};

class CTitleInfo {
public:
    static CTitleInfo& Instance();
    CTitleInfo();

    void SetSink(ITitleSink* sink) { m_sink = sink; }

    void SetFile(const QString& path, const CExifInfo* metadata, int width, int height);
    void SetImageSize(int width, int height);
    void SetZoom(float ratio);
    void SetPosition(int index, int count);

    QString BuildTitleText() const;
    void UpdateTitle();

    QString FormatPixelCount() const;
    static QString FormatDateText(const QString& text);
    // " [page 1 of 3]" in the language's words for a file of more than one page; empty otherwise.
    QString FormatPageNote() const;

    const QString& FileName() const { return m_fileName; }
    const QString& PositionText() const { return m_position; }
    int ZoomPercent() const { return m_zoomPercent; }
    const QString& DateText() const { return m_date; }
    int PageCount() const { return m_pages; }

private:
    QString m_productName;
    QString m_fileName;
    int m_width = 0;
    int m_height = 0;
    QString m_position;
    int m_zoomPercent = 100;
    QString m_date;
    int m_pages = 1;
    ITitleSink* m_sink = nullptr;
};
