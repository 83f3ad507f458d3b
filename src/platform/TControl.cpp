/*
 * Keeps each control's designed rectangle beside its widget's real geometry and lays out a
 * parent's controls from it. SetBounds writes both, and ScaleBy goes through it; AlignControls
 * moves only the widget, so the designed height survives repeated layouts. Of links the two sides,
 * turning a Qt child into its control.
 */
#include "platform/TControl.h"

#include <cmath>

namespace platform {

namespace {
    int scaleEdge(int edge, int multiplier, int divider)
    {
        return static_cast<int>(std::lround(static_cast<double>(edge) * multiplier / divider));
    }
} // namespace

void TControl::SetBounds(int left, int top, int width, int height)
{
    m_bounds = QRect(left, top, width, height);
    m_widget.setGeometry(m_bounds);
}

void TControl::ScaleBy(int multiplier, int divider)
{
    // Edges are scaled, not sizes, so neighbours that share an edge still meet. At 16/13, left 10
    // and width 15 give edges 12 and 31, hence width 19, where scaling 15 alone gives 18.
    const int left = scaleEdge(m_bounds.left(), multiplier, divider);
    const int top = scaleEdge(m_bounds.top(), multiplier, divider);
    const int right = scaleEdge(m_bounds.left() + m_bounds.width(), multiplier, divider);
    const int bottom = scaleEdge(m_bounds.top() + m_bounds.height(), multiplier, divider);
    SetBounds(left, top, right - left, bottom - top);
}

TControl* TControl::Of(QWidget* widget)
{
    // Each control is a widget and a TControl at once, so the widget casts across to it.
    return dynamic_cast<TControl*>(widget);
}

void AlignControls(QWidget& parent)
{
    QRect client = parent.rect();
    for (QObject* child : parent.children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        TControl* control = TControl::Of(widget);
        if (control == nullptr || widget->isWindow())
            continue;
        const QRect designed = control->BoundsRect();
        switch (control->Align) {
        case TAlign::alTop:
            widget->setGeometry(client.left(), client.top(), client.width(), designed.height());
            client.setTop(client.top() + designed.height());
            break;
        case TAlign::alClient:
        case TAlign::alNone:
            break;
        }
    }
    // A second pass, because client is final only after the top-aligned controls have taken their
    // strips, whatever the child order.
    for (QObject* child : parent.children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        const TControl* control = TControl::Of(widget);
        if (control != nullptr && control->Align == TAlign::alClient)
            widget->setGeometry(
                client.left(), client.top(), qMax(0, client.width()), qMax(0, client.height()));
    }
}

} // namespace platform
