#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// A failure of a command. It carries the message the error box shows; the box adds the full stop.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message)
        : std::runtime_error(message)
    {
    }
    // The name of the failure's kind, as the start-up error box reports it.
    virtual const char* kindName() const noexcept { return "Exception"; }
};

// A file could not be opened, created, read or written.
class EFileError : public Exception {
public:
    using Exception::Exception;
    const char* kindName() const noexcept override { return "EFileError"; }
};

} // namespace platform
