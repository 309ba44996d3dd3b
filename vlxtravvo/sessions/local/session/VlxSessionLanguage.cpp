#include "VlxSessionLanguage.h"

#include "VlxCoder.h"
#include "VlxLanguageSetup.h"
#include "VlxServices.h"
#include "VlxSolver.h"
#include "VlxSqlCalculation.h"
#include "VlxVariables.h"

namespace VlxSessionLanguage {

void CreateLanguageObjects(TVlxServices& services)
{
    services.Variables().Reset();
    VlxLanguageSetup::Install(services);
    // Calculated columns and checks of level-5 tables written in SQL.
    VlxSqlStartup::RegisterFactories();
}

void ReleaseLanguageObjects(TVlxServices& services)
{
    services.Variables().Reset();
    services.SetSolver(nullptr);
    services.SetCoder(nullptr);
}

} // namespace VlxSessionLanguage
