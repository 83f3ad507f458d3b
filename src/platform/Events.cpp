/*
 * Runs click handlers behind a noexcept barrier and passes what they throw to one process-wide
 * failure handler, or to stderr when none is set.
 */
#include "platform/Events.h"

#include "platform/Exception.h"

#include <cstdio>
#include <utility>

namespace platform {

namespace {

    FailureHandler& failureHandler()
    {
        // Built on first call, so it is ready even during static initialization.
        static FailureHandler handler;
        return handler;
    }

    // An exception leaving the handler here ends the program through std::terminate.
    void report(const std::exception& failure) noexcept
    {
        if (const FailureHandler& handler = failureHandler())
            handler(failure);
        else
            std::fprintf(stderr, "%s\n", failure.what());
    }

} // namespace

void setFailureHandler(FailureHandler handler) { failureHandler() = std::move(handler); }

void dispatchClick(const TNotifyEvent& handler, TObject* sender) noexcept
{
    if (!handler)
        return;
    try {
        handler(sender);
    } catch (const std::exception& failure) {
        report(failure);
    } catch (...) {
        report(Exception("Unknown failure"));
    }
}

} // namespace platform
