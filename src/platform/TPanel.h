#pragma once

#include "platform/TControl.h"

#include <QWidget>

namespace platform {

// NOLINTBEGIN(readability-identifier-naming): names of the window description's classes.

// A panel: a raised bevel one pixel wide around a button-face area. It holds controls and
// never takes the focus.
class TPanel : public QWidget, public TControl {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// NOLINTEND(readability-identifier-naming)

} // namespace platform
