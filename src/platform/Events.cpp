#include "platform/Events.h"

#include "platform/TApplication.h"

namespace platform {

void dispatchClick(const TNotifyEvent& handler, TObject* sender) noexcept
{
    if (!handler)
        return;
    try {
        handler(sender);
    } catch (const std::exception& failure) {
        Application->HandleException(failure);
    } catch (...) {
        Application->HandleException(Exception("Unknown failure"));
    }
}

} // namespace platform
