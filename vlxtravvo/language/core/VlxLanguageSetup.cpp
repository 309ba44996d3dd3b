// The language's part of opening a session's database.
#include "VlxLanguageSetup.h"

#include <memory>

#include "VlxCoreCoder.h"
#include "VlxCoreSolver.h"
#include "VlxLanguageStartup.h"
#include "VlxServices.h"
#include "VlxTemplates.h"
#include "VlxVariables.h"

namespace VlxLanguageSetup {

// Wires the language into a session's services: the coder, then the solver, then the variables
// that depend on it. The evaluation callback holds a bare pointer, so it may be called only while
// the installed solver lives.
void Install(TVlxServices& services)
{
    VlxLanguage::Initialize();
    VlxTemplates::RegisterFactories();
    services.SetCoder(std::make_unique<TVlxCoreCoder>(services));
    auto solver = std::make_unique<TVlxCoreSolver>(services);
    // Taken before the move, which leaves solver empty but the object at its address.
    TVlxCoreSolver* interpreter = solver.get();
    services.SetSolver(std::move(solver));
    TVlxVariables& variables = services.Variables();
    variables.SetEvaluateCallback([interpreter](const std::string& code, TVlxVariant& value) -> int32_t {
        uint16_t level = 0;
        return -interpreter->EvaluateNested(code, interpreter->Mode(), level, value);
    });
    variables.CreateSystemVariables();
    variables.AddErrorVariable(*interpreter);
}

} // namespace VlxLanguageSetup
