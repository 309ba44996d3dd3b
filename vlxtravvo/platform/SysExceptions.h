// The run-time's exception classes: Exception carries a message text (UTF-8),
// the derived classes name the kind of failure.
#pragma once

#include "SysObject.h"

#include <exception>
#include <string>

class Exception : public TObject, public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const { return message_; }
    void SetMessage(std::string message) { message_ = std::move(message); }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

#define VLX_DECLARE_EXCEPTION(Name, Base)                                                                    \
    class Name : public Base {                                                                               \
    public:                                                                                                  \
        explicit Name(std::string message) : Base(std::move(message)) {}                                     \
    }

// Raised to end an operation quietly (the caller knows why).
VLX_DECLARE_EXCEPTION(EAbort, Exception);
// A text that is not a number, date or the like; a bad Format pattern.
VLX_DECLARE_EXCEPTION(EConvertError, Exception);
// A list index or count out of range, a refused duplicate.
VLX_DECLARE_EXCEPTION(EListError, Exception);
// An object that is not of the class the caller needs.
VLX_DECLARE_EXCEPTION(EInvalidCast, Exception);
// An operation that is not allowed in the object's state.
VLX_DECLARE_EXCEPTION(EInvalidOperation, Exception);
VLX_DECLARE_EXCEPTION(EOutOfMemory, Exception);
// An operation that a class declares but does not provide.
VLX_DECLARE_EXCEPTION(EAbstractError, Exception);
// A bad component name or a name used twice among one owner's components.
VLX_DECLARE_EXCEPTION(EComponentError, Exception);
// Failures of the data-access classes.
VLX_DECLARE_EXCEPTION(EDatabaseError, Exception);
// Streams: a short read or write, a file that cannot be created or opened.
VLX_DECLARE_EXCEPTION(EStreamError, Exception);
VLX_DECLARE_EXCEPTION(EReadError, EStreamError);
VLX_DECLARE_EXCEPTION(EWriteError, EStreamError);
VLX_DECLARE_EXCEPTION(EFCreateError, EStreamError);
VLX_DECLARE_EXCEPTION(EFOpenError, EStreamError);

// An input or output failure; the error code is a Windows error number when
// one is known, else 0.
class EInOutError : public Exception {
public:
    explicit EInOutError(std::string message, int32_t errorCode = 0)
        : Exception(std::move(message)), ErrorCode(errorCode)
    {
    }
    int32_t ErrorCode;
};

// A failed operating-system call with its Windows error number.
class EOSError : public Exception {
public:
    EOSError(std::string message, uint32_t errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
    uint32_t ErrorCode;
};
