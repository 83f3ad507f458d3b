#pragma once

#include "platform/Events.h"
#include "platform/TControl.h"

#include <QAbstractButton>
#include <QImage>

namespace platform {

// NOLINTBEGIN(readability-identifier-naming): names of the window description's classes.

// A toolbar button: a painted square with raised edges and an image. It acts on the left mouse
// button, fires when released over it, and never takes the focus.
class TSpeedButton : public QAbstractButton, public TControl {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent);

    // Loads a bitmap holding the frames side by side; the colour of its lower-left pixel is
    // drawn as the button face. NumGlyphs frames of equal width.
    void SetGlyph(const QString& resource, int numGlyphs);

    TNotifyEvent OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_glyph;
    int m_numGlyphs = 1;
};

// NOLINTEND(readability-identifier-naming)

} // namespace platform
