#pragma once

#include <QObject>
#include <functional>

namespace platform {

// NOLINTBEGIN(readability-identifier-naming): names of the window description's event types.
using TObject = QObject;
using TNotifyEvent = std::function<void(TObject* Sender)>;
// NOLINTEND(readability-identifier-naming)

// Calls a bound handler from a click. This is the one place where a failure of a command is
// caught: it goes to the application object's error routine, and never into Qt's event loop.
void dispatchClick(const TNotifyEvent& handler, TObject* sender) noexcept;

} // namespace platform
