#pragma once
// The resize dialog: presets, width and height in pixels or percent, the lock that keeps them
// in proportion, and the file the resized copy goes to. It never touches the picture.
// Result 1: accepted (read GetNewWidth, GetNewHeight, GetTargetPath); 2: cancelled.
#include <QSize>
#include <QString>

#include "popup_dialog/resize_arithmetic.h"
#include "popup_dialog/use_zip_resource_dui_wnd.h"

namespace skin {
class CEditUI;
}

class DlgResizeImage2 : public CDlgBase {
public:
    // The current picture's shown size (after its orientation is applied).
    DlgResizeImage2();
    // A given source size; the save-as chooser proposes a name next to `currentPath`.
    DlgResizeImage2(QSize source, const QString& currentPath);

    QString GetWindowClassName() const override { return QStringLiteral("DlgResizeImage2"); }
    QString GetSkinFile() const override { return QStringLiteral("modifysize.xml"); }
    void InitWindow() override;
    void Notify(skin::TNotifyUI& msg) override;
    void OnClick(skin::TNotifyUI& msg) override;

    int GetNewWidth() const { return m_sizes.NewWidth(); }
    int GetNewHeight() const { return m_sizes.NewHeight(); }
    const QString& GetTargetPath() const { return m_targetPath; }
    const CResizeArithmetic& Sizes() const { return m_sizes; }

private:
    // Asks for the target file; closes with 1 once one is chosen.
    void Accept();
    void Write(const CResizeArithmetic::Writes& writes);
    skin::CEditUI* EditOf(CResizeArithmetic::Edit edit) const;

    CResizeArithmetic m_sizes;
    QString m_currentPath;
    QString m_targetPath;
};
