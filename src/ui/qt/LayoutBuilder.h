#pragma once
// Builds the Qt widgets of the main window from the layout table
// (ui/Layout.h), the table the Win32 window is built from too.

#include <QFont>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace ui {
struct Control;
}

namespace ui::qt {

// Tahoma at the given size; where it is missing, a sans font of similar
// width, so that the captions stay inside their designed sizes.
QFont TahomaFont(double points);

// The built widgets by their names in the table.
class LayoutWidgets {
public:
    // nullptr when no widget has that name.
    QWidget* Widget(std::string_view name) const;
    template <class T> T* Get(std::string_view name) const {
        return qobject_cast<T*>(Widget(name));
    }

private:
    friend LayoutWidgets BuildLayout(QWidget& window, double scale);
    std::map<std::string, QWidget*, std::less<>> widgets_;
};

// Creates every control of the table inside `window`, in the table's order,
// and gives the window its name, caption, font and client size. Positions and
// sizes are the design pixels times `scale`. Auto-sized labels carry the
// "autoSize" property and keep their design size: fitting them to their
// captions is the window's part, once fonts and scale are final.
LayoutWidgets BuildLayout(QWidget& window, double scale = 1.0);

// The width a control needs for its whole caption in the font and style it is
// drawn with; 0 for what has no caption of its own to fit (edit boxes,
// pages, the word-wrapped text, the progress texts, auto-sized labels).
int CaptionWidth(const Control& c, const QWidget& widget);

// Widens every control whose caption does not fit its scaled design width,
// never narrower than the design: fonts do not scale in step with the dpi.
void FitCaptions(const LayoutWidgets& widgets);

} // namespace ui::qt
