// An interpreter for the tests that only records what is set into the
// language's error variables.
#pragma once

#include <string>
#include <vector>

#include "VlxSolver.h"

class TRecordingSolver : public TVlxSolver {
public:
    using TVlxSolver::TVlxSolver;

    struct Call {
        int32_t Code;
        std::string Text;
    };

    void SetErrorVariable(int32_t code, const std::string& text) override { Calls.push_back({code, text}); }
    void SetErrorVariableText(int32_t code, const std::string& text) override
    {
        Calls.push_back({code, text});
    }

    std::vector<Call> Calls;
};
