#pragma once

#include <QObject>

class QWidget;

namespace platform {

// Keeps the texts that Qt's own parts of a window build from outside data plain: every message
// box that opens over the window shows its text as plain text, and the tooltips of its item
// views (the file dialog's places, which name folders by their paths) show exactly their
// characters. Qt would otherwise take "<b>" in a file or folder name for markup.
class PlainTextKeeper : public QObject {
    Q_OBJECT
public:
    // Watches window and the item views it holds now; owned by window.
    static void watch(QWidget& window);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace platform
