#pragma once
// Reads a skin's XML and builds its control tree.
//
// <Window size="w,h" caption="l,t,r,b" shadowimage="…" shadowcorner="l,t,r,b" shadowsize="n">
//   <Font id="0" name="…" size="13" bold="false" default="true"/>
//   <Default name="Button" value="textcolor=&quot;#FF000000&quot;"/>
//   <VerticalLayout …> controls … </VerticalLayout>
// </Window>
//
// A control's textkey="SECTION:KEY" (tooltipkey for its tool tip) takes the text from the
// current language file; its literal text (tooltip) stays when the file lacks the key.
#include <QByteArray>
#include <QString>

namespace skin {

class CControlUI;
class CSkinWindow;
struct WindowInfo;

// Creates a control of a class the layer knows ("Label", "Button", …); null for others.
CControlUI* CreateBuiltinControl(const QString& className);

// The text of a "SECTION:KEY" reference in the current language file, or `fallback` when the
// file lacks it or the reference is malformed.
QString SkinLanguageText(const QString& reference, const QString& fallback);

// Builds the tree; null (and *error set) when the XML is unusable. Elements of unknown classes
// are skipped with a log line. Fonts go to the window.
CControlUI* BuildSkin(const QByteArray& xml, CSkinWindow* window, WindowInfo* info, QString* error);

}  // namespace skin
