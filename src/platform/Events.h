#pragma once

#include <QObject>
#include <exception>
#include <functional>

namespace platform {

// NOLINTBEGIN(readability-identifier-naming): names of the window description's event types.
using TObject = QObject;
using TNotifyEvent = std::function<void(TObject* Sender)>;
// NOLINTEND(readability-identifier-naming)

// What a failure of a command is handed to. It must not throw.
using FailureHandler = std::function<void(const std::exception& failure)>;

// Makes handler the receiver of the failures dispatchClick catches; an empty one removes it. The
// application object registers its error routine here while it exists, so the controls that
// dispatch clicks need not know it.
void setFailureHandler(FailureHandler handler);

// Calls a bound handler from a click. This is the one place where a failure of a command is
// caught: it goes to the registered failure handler, and never into Qt's event loop. With no
// handler registered, the message goes to standard error.
void dispatchClick(const TNotifyEvent& handler, TObject* sender) noexcept;

} // namespace platform
