/*
 * Turns the flat interface's error answers into strings and raises them for callers that hold only
 * a session handle. The two free functions wrap the handle in a temporary TVlxSessionErrors and
 * pass it to the overloads that take an error source.
 */
#include "VlxSessionErrors.h"

#include "VlxEng.h"

namespace {

// The interface cuts its texts to 255 characters.
constexpr int32_t kTextMaximum = 255;

} // namespace

std::string TVlxSessionErrors::ResultText(int32_t result)
{
    // One byte more than the maximum and zeroed, so a text of the full 255 characters still ends
    // in a null.
    char text[kTextMaximum + 1] = {};
    VlxEng::GetErrorText(static_cast<int16_t>(result), text, kTextMaximum);
    return text;
}

std::string TVlxSessionErrors::UnreachableReason()
{
    char text[kTextMaximum + 1] = {};
    VlxEng::GetConnectFailure(text, kTextMaximum + 1);
    return text;
}

void TVlxSessionErrors::LastEngineError(int32_t& number, std::string& message)
{
    int16_t errorNo = 0;
    char text[kTextMaximum + 1] = {};
    // A negative answer resets both outputs, so nothing of the caller's old values remains.
    if (VlxEng::GetLastError(session_, &errorNo, text, kTextMaximum) < 0) {
        number = 0;
        message.clear();
        return;
    }
    number = errorNo;
    message = text;
}

void RaiseEngineError(int32_t session, const std::string& context, int32_t result)
{
    TVlxSessionErrors source(session);
    RaiseEngineError(source, context, result);
}

void CheckEngineResult(int32_t result, int32_t session, const std::string& contextPattern,
                       std::initializer_list<FormatArg> args)
{
    if (result >= 0)
        return;
    TVlxSessionErrors source(session);
    CheckEngineResult(result, source, contextPattern, args);
}
