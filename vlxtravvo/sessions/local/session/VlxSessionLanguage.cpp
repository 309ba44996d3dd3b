#include "VlxSessionLanguage.h"

#include "VlxCoder.h"
#include "VlxServices.h"
#include "VlxSolver.h"
#include "VlxVariables.h"

namespace VlxSessionLanguage {

void CreateLanguageObjects(TVlxServices& services)
{
    services.Variables().Reset();
    services.Variables().CreateSystemVariables();
    // The tenth system variable, "Error", holds an object of the language
    // class "Exception" that the interpreter makes.
    if (TVlxSolver* solver = services.Solver())
        services.Variables().AddErrorVariable(*solver);
}

void ReleaseLanguageObjects(TVlxServices& services)
{
    services.Variables().Reset();
    services.SetSolver(nullptr);
    services.SetCoder(nullptr);
}

} // namespace VlxSessionLanguage
