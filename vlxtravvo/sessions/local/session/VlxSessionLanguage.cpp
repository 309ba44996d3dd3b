#include "VlxSessionLanguage.h"

#include "VlxCoder.h"
#include "VlxLanguageSetup.h"
#include "VlxServices.h"
#include "VlxSolver.h"
#include "VlxVariables.h"

namespace VlxSessionLanguage {

void CreateLanguageObjects(TVlxServices& services)
{
    services.Variables().Reset();
    VlxLanguageSetup::Install(services);
}

void ReleaseLanguageObjects(TVlxServices& services)
{
    services.Variables().Reset();
    services.SetSolver(nullptr);
    services.SetCoder(nullptr);
}

} // namespace VlxSessionLanguage
