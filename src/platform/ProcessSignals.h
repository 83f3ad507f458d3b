#pragma once

namespace platform {

// Makes the two signals that a failed write raises come back as errors of the write instead of
// ending the process, so that a save under a file size limit (SIGXFSZ) or a write to a pipe or
// socket nobody reads any more (SIGPIPE) fails with EFBIG or EPIPE and the text stays in the
// window. Safe to call more than once.
void ignoreWriteFailureSignals();

} // namespace platform
