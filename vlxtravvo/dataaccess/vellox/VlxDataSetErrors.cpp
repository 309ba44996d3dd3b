#include "VlxDataSetErrors.h"

EVelloxError::EVelloxError(int32_t errorCode, int32_t engineError, std::string message)
    : EDatabaseError(std::move(message)), ErrorCode(static_cast<int16_t>(errorCode)),
      EngineError(static_cast<int16_t>(engineError))
{
}

void RaiseEngineError(IVlxErrorSource& source, const std::string& context, int32_t result)
{
    const std::string resultText = result == kEngineErrorOnly ? std::string() : source.ResultText(result);
    if (result >= -108 && result <= -105) {
        const std::string reason = result == -106 ? source.UnreachableReason() : std::string();
        throw EDatabaseError(context + ": " + resultText + (reason.empty() ? std::string() : ": " + reason));
    }

    int32_t number = 0;
    std::string engineMessage;
    source.LastEngineError(number, engineMessage);
    if (number == 0)
        throw EVelloxError(result, 0, context + ": " + resultText);
    if (result == kEngineErrorOnly)
        throw EVelloxError(result, number, context + ": " + engineMessage);
    throw EVelloxError(result, number, context + ": " + resultText + ". " + engineMessage);
}

void CheckEngineResult(int32_t result, IVlxErrorSource& source, const std::string& contextPattern,
                       std::initializer_list<FormatArg> args)
{
    if (result >= 0)
        return;
    RaiseEngineError(source, args.size() == 0 ? contextPattern : Format(contextPattern, args), result);
}
