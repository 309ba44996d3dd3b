// String comparison of a session: the engine's collation, or a language
// driver library chosen by the tables the session opens.
#include "VlxServices.h"

#include <algorithm>
#include <cstring>

#include "SysUnicode.h"
#include "VlxCollate.h"
#include "VlxLanguageDriver.h"
#include "VlxLibraryFolders.h"
#include "VlxSolver.h"
#include "WinLibraries.h"

namespace {

// Chooses how a session compares strings and does the comparing. LoadLanguageDriver checks a name
// and loads its library without changing the session; SetLanguageDriver keeps the outcome, while
// TestLanguageDriver throws it away. The compare methods use the kept driver when there is one and
// the engine's collation otherwise. A session stays with its first choice until
// UnloadLanguageDriver resets it.
constexpr int32_t kDriverNotFound = 138;
constexpr int32_t kDriverMismatch = 147;
constexpr int32_t kDriverNotSupported = 159;
constexpr int32_t kMinimumDriverVersion = 600;

// 1 to 3 letters or digits: the width of the name in a table header.
bool IsDriverName(const std::string& name)
{
    if (name.empty() || name.size() > 3)
        return false;
    for (char c : name) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

int32_t ShortLength(const std::string& text)
{
    return static_cast<int32_t>(std::min<size_t>(text.size(), 255));
}

} // namespace

int32_t TVlxServices::LoadLanguageDriver(const std::string& name, std::unique_ptr<LanguageDriver>& driver)
{
    // Success with a null driver means there is nothing new to load: the name is already in use or
    // is empty.
    driver.reset();
    if (name == driverName_)
        return 0;
    // Tested before the empty name, so a session using "DEU" refuses both "FRA" and an empty name
    // with -147.
    if (driverName_ != kNoDriver)
        return -kDriverMismatch;
    if (name.empty())
        return 0;
    if (!IsDriverName(name))
        return -kDriverNotFound;
    auto loaded = std::make_unique<LanguageDriver>();
    // "DEU" gives the file name "VlxLDr60.DEU". From here on, an early return frees the library
    // through the destructor of loaded.
    loaded->Handle = LoadLibraryA(VlxLibraryFolders::LibraryPath("VlxLDr60." + name));
    if (!loaded->Handle)
        return -kDriverNotFound;
    loaded->GetVersion
        = reinterpret_cast<LanguageDriver::TGetVersion>(GetProcAddress(loaded->Handle, "GetVersion"));
    loaded->CompareStrL
        = reinterpret_cast<LanguageDriver::TCompareStrL>(GetProcAddress(loaded->Handle, "CompareStrL"));
    loaded->CompareStrW
        = reinterpret_cast<LanguageDriver::TCompareStrW>(GetProcAddress(loaded->Handle, "CompareStrW"));
    // Must precede the calls below, which go through these pointers.
    if (!loaded->GetVersion || !loaded->CompareStrL || !loaded->CompareStrW)
        return -kDriverNotFound;
    // Version 599 is refused and 600 accepted.
    if (loaded->GetVersion() < kMinimumDriverVersion)
        return -kDriverNotFound;
    // A trial comparison: -1, 0 and 1 are taken as answers, while -2 or less means the driver
    // cannot compare.
    if (loaded->CompareStrL("a", "b", 1, 1, 0) < -1 || loaded->CompareStrW(u"a", u"b", 1, 1, 0) < -1)
        return -kDriverNotSupported;
    driver = std::move(loaded);
    return 0;
}

void TVlxServices::ReportDriverError(int32_t result, const std::string& name)
{
    if (solver_)
        solver_->ErrorText = AnsiToWide(name);
    // Results are negative but SetError takes the positive code: -138 is reported as 138.
    SetError(-result, name);
}

int32_t TVlxServices::SetLanguageDriver(const std::string& name)
{
    std::unique_ptr<LanguageDriver> loaded;
    const int32_t result = LoadLanguageDriver(name, loaded);
    if (result != 0) {
        ReportDriverError(result, name);
        return result;
    }
    // Null here leaves the current driver in place, as when the same name is set twice.
    if (loaded)
        driver_ = std::move(loaded);
    // Recorded even when no library was loaded, so an empty name also counts as the session's
    // choice.
    driverName_ = name;
    return 0;
}

void TVlxServices::UnloadLanguageDriver()
{
    // Frees the library; resetting the name as well is what allows a different driver afterwards.
    driver_.reset();
    driverName_ = std::string(kNoDriver);
}

int32_t TVlxServices::TestLanguageDriver(const std::string& name)
{
    // The trial library is freed on return, and a failure is returned without being reported as
    // the session's error.
    std::unique_ptr<LanguageDriver> loaded;
    return LoadLanguageDriver(name, loaded);
}

int TVlxServices::CompareAnsi(const char* a, int32_t lengthA, const char* b, int32_t lengthB,
                              int32_t flags) const
{
    if (driver_)
        return driver_->CompareStrL(a, b, lengthA, lengthB, flags & 3);
    return CollateCompare(a, lengthA, b, lengthB, flags);
}

int TVlxServices::CompareWide(const char16_t* a, int32_t lengthA, const char16_t* b, int32_t lengthB,
                              int32_t flags) const
{
    if (driver_)
        return driver_->CompareStrW(a, b, lengthA, lengthB, flags & 3);
    return CollateCompareWide(a, lengthA, b, lengthB, flags);
}

int TVlxServices::CompareShortStr(const std::string& a, const std::string& b, int32_t flags) const
{
    // Only the first 255 bytes of each text count, so texts that differ later compare as equal.
    return CompareAnsi(a.data(), ShortLength(a), b.data(), ShortLength(b), flags);
}

int TVlxServices::CompareWideStr(const std::u16string& a, const std::u16string& b, int32_t flags) const
{
    // Lengths count UTF-16 units and are not capped at 255.
    return CompareWide(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                       flags);
}
