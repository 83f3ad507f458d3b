#pragma once

#include <QRect>
#include <QWidget>

namespace platform {

// NOLINTBEGIN(readability-identifier-naming): names of the window description's properties.

enum class TAlign { alNone, alTop, alClient };

// What every control of a form carries besides its Qt widget: its alignment and its designed
// bounds, from which the form lays it out and scales it.
class TControl {
public:
    explicit TControl(QWidget& widget)
        : m_widget(widget)
    {
    }
    virtual ~TControl() = default;
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    TAlign Align = TAlign::alNone;

    void SetBounds(int left, int top, int width, int height);
    QRect BoundsRect() const { return m_bounds; }

    // Scales the designed bounds by multiplier / divider, edges rounded to whole pixels.
    void ScaleBy(int multiplier, int divider);

    // Finds the control behind a widget, if it is one of ours.
    static TControl* Of(QWidget* widget);

private:
    QWidget& m_widget;
    QRect m_bounds;
};

// Lays out the aligned controls among a widget's children: top-aligned ones from the top at
// their designed height, across the full width; the client-aligned one takes what is left.
// Controls without alignment keep their designed bounds.
void AlignControls(QWidget& parent);

// NOLINTEND(readability-identifier-naming)

} // namespace platform
