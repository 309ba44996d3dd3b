// Start-up and finalisation of the language's process-wide parts.
#include "VlxLanguageStartup.h"

#include <mutex>

#include "EasyObjects.h"
#include "VlxExceptionClass.h"
#include "VlxMemberAttributes.h"

namespace VlxLanguage {

namespace {
std::mutex startLock;
}

void Initialize()
{
    std::lock_guard<std::mutex> guard(startLock);
    EasyObjectClasses();
    // Called only for its side effect: the static list is built during start-up rather than at the
    // first lookup, and later calls find it ready.
    VlxMembers::BuiltinAttributes();
    VlxExceptionClass::Register();
}

void Finalize()
{
    std::lock_guard<std::mutex> guard(startLock);
    VlxExceptionClass::Unregister();
}

} // namespace VlxLanguage
