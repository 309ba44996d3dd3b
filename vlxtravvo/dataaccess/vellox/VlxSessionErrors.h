// The flat interface as the source of the texts of a failed engine call:
// the interface's text of an answer and a session's last engine error. With
// it the dataset components raise what a call on a session handle answered
// (RaiseEngineError, CheckEngineResult of VlxDataSetErrors.h).
//
// Calls the flat interface's error texts and error state only.
#pragma once

#include "VlxDataSetErrors.h"

#include <cstdint>
#include <initializer_list>
#include <string>

class TVlxSessionErrors : public IVlxErrorSource {
public:
    // A handle that names no session reports no engine error.
    explicit TVlxSessionErrors(int32_t session) : session_(session) {}
    std::string ResultText(int32_t result) override;
    void LastEngineError(int32_t& number, std::string& message) override;
    std::string UnreachableReason() override;

private:
    int32_t session_;
};

// RaiseEngineError with the texts of the flat interface and the session.
[[noreturn]] void RaiseEngineError(int32_t session, const std::string& context, int32_t result);
// Nothing for an answer of 0 or more; else RaiseEngineError with the
// context formatted from the pattern and the arguments.
void CheckEngineResult(int32_t result, int32_t session, const std::string& contextPattern,
                       std::initializer_list<FormatArg> args = {});
