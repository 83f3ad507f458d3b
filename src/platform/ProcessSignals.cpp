/*
 * Sets both dispositions process-wide through one sigaction with an empty mask and no flags.
 */
#include "platform/ProcessSignals.h"

#include <csignal>

namespace platform {

void ignoreWriteFailureSignals()
{
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

} // namespace platform
