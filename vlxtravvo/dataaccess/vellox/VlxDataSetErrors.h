// The dataset components' exception and the way a failed engine call becomes
// one. The components reach the engine only through the flat interface,
// whose calls answer small integers; a negative answer is raised with a
// context text that names the operation ("Opening database \"x\""), the
// flat interface's text of the answer and the session's last engine error.
//
// What the flat interface says about a failure comes through
// IVlxErrorSource, so the rule that composes the message stands apart from
// the session that supplies the texts. Calls nothing but the class layer's
// errors and the platform's Format.
#pragma once

#include "SysExceptions.h"
#include "SysFormat.h"

#include <cstdint>
#include <initializer_list>
#include <string>

// A failed engine call: ErrorCode is the flat interface's (negative)
// answer, EngineError the session's engine error number at that moment (0
// when the session reported none).
class EVelloxError : public EDatabaseError {
public:
    EVelloxError(int32_t errorCode, int32_t engineError, std::string message);
    int16_t ErrorCode;
    int16_t EngineError;
};

// The flat interface's answers about a failed call.
class IVlxErrorSource {
public:
    virtual ~IVlxErrorSource() = default;
    // The flat interface's text of an answer (at most 255 characters).
    virtual std::string ResultText(int32_t result) = 0;
    // The session's last engine error: its number (0 for none) and message
    // (at most 255 characters).
    virtual void LastEngineError(int32_t& number, std::string& message) = 0;
    // Why a session could not reach its server (an answer of -106), when
    // the client found out; empty otherwise.
    virtual std::string UnreachableReason() { return std::string(); }
};

// The answer a caller passes when only the session's engine error is to be
// reported, without a text of the flat interface.
constexpr int32_t kEngineErrorOnly = -100;

// Raises the failure of an engine call:
//   -105 to -108 (the session handle is invalid, the server cannot be
//   reached, the remote server lacks the function, a communication error):
//     EDatabaseError "<context>: <text of the answer>", for -106 followed by
//     ": <why>" when the client found out; the session is not asked, it may
//     be the thing that failed;
//   an engine error reported by the session:
//     EVelloxError "<context>: <engine message>" for kEngineErrorOnly, else
//     "<context>: <text of the answer>. <engine message>";
//   no engine error:
//     EVelloxError "<context>: <text of the answer>".
[[noreturn]] void RaiseEngineError(IVlxErrorSource& source, const std::string& context, int32_t result);

// Nothing for an answer of 0 or more; else RaiseEngineError with the
// context formatted from the pattern and the arguments.
void CheckEngineResult(int32_t result, IVlxErrorSource& source, const std::string& contextPattern,
                       std::initializer_list<FormatArg> args = {});
