// The variable store: creation, lookup, values and the system variables.
#include "VlxVariables.h"

#include <algorithm>
#include <cmath>

#include "SysText.h"
#include "SysUnicode.h"
#include "VlxExceptionClass.h"
#include "VlxFileNames.h"
#include "VlxLanguageTypes.h"
#include "VlxSolver.h"
#include "WinPaths.h"

namespace {

// Keeps variables in two stores behind one index: slots 1..kMaxVariables of table_ and, right
// above them, the system variables in system_. New table variables go through Place, which picks a
// slot and stamps the current module. FindVariable turns a name into an index, and ResolveIndex
// turns a frame-relative index back into a slot before GetVariable reads it. Values pass through
// GetValue and SetValue, with definition variables handed to the evaluate_ callback. Release goes
// through Destroy so that notify_ hears of owned object references.
constexpr int32_t kNoValue = 25;
constexpr int32_t kTypeMismatch = 44;
constexpr int32_t kTooManyVariables = 53;
constexpr int32_t kExpected = 56;

// Code of DateStr(Today) and of TimeStr(Now): each built-in is its group
// and number byte, the brackets stand as written.
const std::string kTodayDefinition = std::string("\xC8\x05(\xCF\x21)", 6);
const std::string kNowDefinition = std::string("\xC8\x04(\xCF\x22)", 6);

// A shared variable only refers to another's object, so reporting it on release would announce the
// same reference twice.
bool HoldsObject(const TVlxVariable& variable)
{
    if (!Vlx02::IsObjectType(variable.Type) || (variable.Flags & vfShared))
        return false;
    const auto* single = dynamic_cast<const TVlxSingleVariable*>(&variable);
    return single && single->Value().Ref != 0;
}

} // namespace

TVlxVariables::TVlxVariables(TVlxStack* stack, TVlxSorter* sorter) : stack_(stack), sorter_(sorter)
{
    // Slot 0 stays unused, which leaves index 0 free to mean "not found".
    table_.resize(kMaxVariables + 1);
    AddInitialVariables();
}

TVlxVariables::~TVlxVariables()
{
    // Reset runs while notify_ can still be called for held objects; it leaves only the fresh
    // string variable in slot 1, which clear() then drops.
    Reset();
    system_.clear();
    table_.clear();
}

// Module 0 is the base scope, and slot 1 is taken from the start, so the first variable placed
// after this gets index 2.
void TVlxVariables::AddInitialVariables()
{
    scope_.assign(1, 0);
    table_[1] = std::make_unique<TVlxSingleVariable>("T-Eingabe", vtString);
    highest_ = 1;
}

// The callback gets the reference while the variable still exists. The static_cast relies on
// HoldsObject having already checked the class.
void TVlxVariables::Destroy(std::unique_ptr<TVlxVariable>& variable)
{
    if (!variable)
        return;
    if (notify_ && HoldsObject(*variable))
        notify_(static_cast<TVlxSingleVariable&>(*variable).Value().Ref);
    variable.reset();
}

// Reuses the lowest empty slot above the frame base, else appends. With frameBase_ 10, highest_ 13
// and slot 12 empty the result is 12; with no gap it is 14. Slots below the base are not
// considered for reuse, since they belong to callers. When the table is full the result is -53 and
// the variable passed in is destroyed.
int32_t TVlxVariables::Place(std::unique_ptr<TVlxVariable> variable)
{
    const int32_t candidate = frameBase_ == kNoFrame ? 1 : frameBase_ + 1;
    int32_t index;
    if (highest_ < candidate) {
        index = highest_ + 1;
    } else {
        index = highest_ + 1;
        for (int32_t i = candidate; i <= highest_; ++i) {
            if (!table_[static_cast<size_t>(i)]) {
                index = i;
                break;
            }
        }
    }
    if (index > kMaxVariables)
        return -kTooManyVariables;
    variable->Module = static_cast<uint8_t>(currentModule_);
    table_[static_cast<size_t>(index)] = std::move(variable);
    highest_ = std::max(highest_, index);
    return index;
}

int32_t TVlxVariables::AddVariable(std::unique_ptr<TVlxVariable> variable)
{
    return Place(std::move(variable));
}

int32_t TVlxVariables::CreateSingle(const std::string& name, bool byReference, uint16_t type)
{
    return Place(std::make_unique<TVlxSingleVariable>(name, type, byReference ? vfShared : 0));
}

int32_t TVlxVariables::CreateArray(const std::string& name, bool byReference,
                                   const TVlxArrayDescriptor& descriptor, uint16_t type)
{
    // Only the bounds and the dimension count of the given descriptor are used; the sizes are
    // computed anew. Checking here turns a bad descriptor into a negative code, where the array's
    // constructor would raise.
    TVlxArrayDescriptor checked;
    const int32_t result
        = TVlxArrayValue::MakeDescriptor(type, descriptor.UpperBounds, descriptor.DimensionCount, checked);
    if (result != 0)
        return result;
    return Place(std::make_unique<TVlxArrayVariable>(
        name, type, checked, static_cast<uint8_t>(vfArray | (byReference ? vfShared : 0))));
}

int32_t TVlxVariables::CreateDefVariable(const std::string& name, const TVlxRelationSet& relations)
{
    auto variable = std::make_unique<TVlxDefVariable>(name);
    variable->RelationSet = relations;
    return Place(std::move(variable));
}

int32_t TVlxVariables::CreateStatistic(const std::string& code, uint16_t type,
                                       const TVlxRelationSet& relations)
{
    auto variable = std::make_unique<TVlxStatisticFunction>(code, type);
    variable->RelationSet = relations;
    return Place(std::move(variable));
}

int32_t TVlxVariables::CreateUserAggregate(const std::string& key, uint16_t type)
{
    return Place(std::make_unique<TVlxUserAggregate>(key, type));
}

// The first system variable gets kMaxVariables + 1, and the index follows from the position alone,
// so the order of these calls is part of the interface.
int32_t TVlxVariables::AddSystemVariable(std::unique_ptr<TVlxVariable> variable)
{
    variable->Module = 0;
    system_.push_back(std::move(variable));
    return kMaxVariables + static_cast<int32_t>(system_.size());
}

// Rebuilds the list from nothing, which also drops an "Error" variable, so AddErrorVariable has to
// come afterwards. SetSystemInteger addresses entries by position: "Fehler" is 1, "Line" 4 and
// "Page" 5. Inserting an entry in between would shift them.
void TVlxVariables::CreateSystemVariables()
{
    for (auto& variable : system_)
        Destroy(variable);
    system_.clear();
    auto integer = [](const char* name, int64_t value) {
        auto variable = std::make_unique<TVlxSingleVariable>(name, vtInteger, vfSystem);
        VlxVariant::SetInteger(variable->Value(), false, value);
        return variable;
    };
    AddSystemVariable(integer("Fehler", 0));
    const int32_t today = AddSystemVariable(std::make_unique<TVlxDefVariable>("today"));
    const int32_t now = AddSystemVariable(std::make_unique<TVlxDefVariable>("now"));
    AddSystemVariable(integer("Line", 0));
    AddSystemVariable(integer("Page", 0));
    auto path = std::make_unique<TVlxSingleVariable>("VLX-Path", vtString, vfSystem);
    VlxVariant::SetString(path->Value(), Utf8ToWide(ProgramDirectory()), false);
    AddSystemVariable(std::move(path));
    AddSystemVariable(integer("ToMargin", -2));
    AddSystemVariable(std::make_unique<TVlxSingleVariable>("SysBrowser", vtObject, vfSystem));
    AddSystemVariable(std::make_unique<TVlxSingleVariable>("DefInput", vtString, 0));
    // Definitions are set by index, so both variables must already be in the list; SetDefinition
    // also takes their types from a first evaluation if evaluate_ is set.
    SetDefinition(today, kTodayDefinition);
    SetDefinition(now, kNowDefinition);
}

// A missing class or a failed creation gives 0, not a negative code. The class number serves as
// the variable's type, and the object's handle as its reference.
int32_t TVlxVariables::AddErrorVariable(TVlxSolver& solver)
{
    const int32_t classId = VlxExceptionClass::ClassId();
    if (classId == 0)
        return 0;
    const int32_t handle = solver.CreateObject(classId);
    if (handle == 0)
        return 0;
    auto variable = std::make_unique<TVlxSingleVariable>("Error", static_cast<uint16_t>(classId), vfSystem);
    VlxVariant::SetObject(variable->Value(), static_cast<uint16_t>(classId), static_cast<uintptr_t>(handle),
                          false);
    return AddSystemVariable(std::move(variable));
}

int32_t TVlxVariables::FindSystemVariable(const std::string& name) const
{
    // Entries can be null for a moment while the list is being torn down, hence the check before
    // the name is read.
    for (size_t i = 0; i < system_.size(); ++i) {
        if (system_[i] && system_[i]->Name == name)
            return kMaxVariables + static_cast<int32_t>(i) + 1;
    }
    return 0;
}

// Searches the modules in scope from the last added to the first, then the system variables. A
// "module.name" limits the search to that module, which must itself be in scope; with
// restrictToModule_ set, the name is taken whole and only the current module counts.
int32_t TVlxVariables::FindVariable(const std::string& name) const
{
    std::string plain = name;
    int32_t restriction = restrictToModule_ ? currentModule_ : -1;
    if (!restrictToModule_) {
        const size_t point = name.find('.');
        if (point != std::string::npos) {
            restriction = FindModule(name.substr(0, point));
            // An unknown module gives 0, which is also the number of the base module. The name is
            // replaced so that "unknown.x" does not find the x of module 0 or a system variable.
            plain = restriction != 0 ? name.substr(point + 1) : std::string(1, '\xFF');
        }
    }
    // While a call is being prepared, slots above savedFrameBase_ already belong to the called
    // procedure; leaving them out lets argument names still mean the caller's variables.
    const int32_t upper = savedFrameBase_ != kNoFrame ? savedFrameBase_ : highest_;
    for (auto module = scope_.rbegin(); module != scope_.rend(); ++module) {
        if (restriction >= 0 && restriction != *module)
            continue;
        // Going downwards, a variable in a higher slot hides one of the same name and module
        // further down, so locals win over globals.
        for (int32_t i = std::min(upper, kMaxVariables); i >= 1; --i) {
            const TVlxVariable* variable = table_[static_cast<size_t>(i)].get();
            if (variable && variable->Module == *module && variable->Name == plain) {
                // With frameBase_ 20, slot 23 is returned as 3 | kFrameRelative, so the index fits
                // any later frame of the same layout. Slots up to the base keep their absolute
                // index.
                if (frameBase_ != kNoFrame && i > frameBase_)
                    return (i - frameBase_) | kFrameRelative;
                return i;
            }
        }
    }
    return FindSystemVariable(plain);
}

// Reverses the marking done by FindVariable: the low 15 bits are added to the current frame base.
// Without a frame, or above 0xFFFF, the index passes unchanged. The same index names another slot
// once the frame has changed.
int32_t TVlxVariables::ResolveIndex(int32_t index) const
{
    if (index > 0 && (index & kFrameRelative) && index <= 0xFFFF && frameBase_ != kNoFrame)
        return frameBase_ + (index & 0x7FFF);
    return index;
}

bool TVlxVariables::IsValidIndex(int32_t index) const
{
    return GetVariable(index) != nullptr;
}

// An empty slot and an index outside both stores give nullptr alike, which the other accessors
// rely on. The pointer stays owned by the store.
TVlxVariable* TVlxVariables::GetVariable(int32_t index) const
{
    index = ResolveIndex(index);
    if (index >= 1 && index <= kMaxVariables)
        return table_[static_cast<size_t>(index)].get();
    if (index > kMaxVariables && index <= kMaxVariables + static_cast<int32_t>(system_.size()))
        return system_[static_cast<size_t>(index - kFirstSystemVariable)].get();
    return nullptr;
}

uint16_t TVlxVariables::GetType(int32_t index) const
{
    const TVlxVariable* variable = GetVariable(index);
    return variable ? variable->Type : 0;
}

bool TVlxVariables::GetNameAndType(int32_t index, std::string& name, uint16_t& type) const
{
    const TVlxVariable* variable = GetVariable(index);
    if (!variable)
        return false;
    name = variable->Name;
    type = variable->Type;
    return true;
}

// Statistic and definition variables derive from TVlxSingleVariable, so they must be tested before
// it. A user aggregate counts as vkSingle, and a missing variable falls through to vkOther because
// dynamic_cast of null yields null.
int32_t TVlxVariables::VariableKind(int32_t index) const
{
    const TVlxVariable* variable = GetVariable(index);
    if (dynamic_cast<const TVlxArrayVariable*>(variable))
        return vkArray;
    if (dynamic_cast<const TVlxStatisticFunction*>(variable))
        return vkStatistic;
    if (dynamic_cast<const TVlxDefVariable*>(variable))
        return vkDefinition;
    if (dynamic_cast<const TVlxSingleVariable*>(variable))
        return vkSingle;
    return vkOther;
}

bool TVlxVariables::IsSystem(int32_t index) const
{
    const TVlxVariable* variable = GetVariable(index);
    return variable && (variable->Flags & vfSystem);
}

bool TVlxVariables::IsStatistic(int32_t index) const
{
    return VariableKind(index) == vkStatistic;
}

TVlxRelationSet TVlxVariables::GetRelationSet(int32_t index) const
{
    const auto* single = dynamic_cast<const TVlxSingleVariable*>(GetVariable(index));
    const int32_t kind = VariableKind(index);
    if (single && (kind == vkDefinition || kind == vkStatistic))
        return single->RelationSet;
    return {};
}

// Definition variables are tested first because they are also single variables, whose stored value
// would otherwise be returned instead of the evaluated one. Arrays and missing variables give 25.
// Errors are positive here, while SetValue and SetDefinition return them negative.
int32_t TVlxVariables::GetValue(int32_t index, TVlxVariant& value) const
{
    TVlxVariable* variable = GetVariable(index);
    if (auto* definition = dynamic_cast<TVlxDefVariable*>(variable)) {
        if (!evaluate_)
            return kNoValue;
        return evaluate_(definition->Definition, value);
    }
    if (auto* single = dynamic_cast<TVlxSingleVariable*>(variable)) {
        single->GetValue(value);
        return 0;
    }
    return kNoValue;
}

// On an error the output parameters are left untouched.
int32_t TVlxVariables::GetValueAsKey(int32_t index, int32_t& typeCode, void* buffer, bool& isNull) const
{
    TVlxVariant value;
    const int32_t result = GetValue(index, value);
    if (result != 0)
        return result;
    VlxVariant::ToTypedValue(value, typeCode, buffer, isNull);
    return 0;
}

// Equal types, an untyped target and a null value are stored directly. Otherwise only integer to
// float, float to integer and object to object are converted; other pairs give -44. A definition
// variable accepts a matching value and returns 0, but its SetValue override discards it.
int32_t TVlxVariables::SetValue(int32_t index, const TVlxVariant& value)
{
    auto* single = dynamic_cast<TVlxSingleVariable*>(GetVariable(index));
    if (!single)
        return -kExpected;
    const uint16_t type = single->Type;
    const uint16_t tag = value.Tag;
    if (tag == type || type == vtNoPayload || tag == vtNull) {
        single->SetValue(value);
        return 0;
    }
    TVlxVariant converted;
    if (type == vtFloat && tag == vtInteger) {
        VlxVariant::SetFloat(converted, false, vtFloat, static_cast<double>(value.Int));
    } else if (type == vtInteger && tag == vtFloat) {
        const double rounded = std::nearbyint(value.Float);
        // The limits are -2^63 inclusive and 2^63 exclusive, as 2^63 no longer fits into int64_t.
        // The negated form also refuses NaN, for which every comparison is false. In the default
        // rounding mode, 2.5 becomes 2 and 3.5 becomes 4.
        if (!(rounded >= -9.2233720368547758e18 && rounded < 9.2233720368547758e18))
            return -43;
        VlxVariant::SetInteger(converted, false, static_cast<int64_t>(rounded));
    } else if (Vlx02::IsObjectType(type) && Vlx02::IsObjectType(tag)) {
        // The reference is kept, but the tag becomes the variable's declared class.
        VlxVariant::SetObject(converted, type, value.Ref, false);
    } else {
        return -kTypeMismatch;
    }
    single->SetValue(converted);
    return 0;
}

// The code is stored before it is tried, so it remains set even when the evaluation fails. The
// trial run serves to find the type; without an evaluator, or with an empty result, the old type
// stays.
int32_t TVlxVariables::SetDefinition(int32_t index, const std::string& code)
{
    auto* definition = dynamic_cast<TVlxDefVariable*>(GetVariable(index));
    if (!definition)
        return -kExpected;
    definition->SetDefinition(code);
    if (!evaluate_)
        return 0;
    TVlxVariant value;
    const int32_t result = evaluate_(code, value);
    if (result > 0)
        return -result;
    if (value.Tag != vtEmpty)
        definition->Type = value.Tag;
    return 0;
}

// Writes the value directly, since the language's rules for assignment do not apply here. A
// position that is missing or not of integer type is ignored.
void TVlxVariables::SetSystemInteger(int32_t position, int64_t value)
{
    auto* single = dynamic_cast<TVlxSingleVariable*>(GetVariable(kMaxVariables + position));
    if (single && single->Type == vtInteger)
        VlxVariant::SetInteger(single->Value(), false, value);
}

// System variables cannot be freed this way; their indices are ignored.
void TVlxVariables::FreeVariable(int32_t index)
{
    index = ResolveIndex(index);
    if (index < 1 || index > kMaxVariables)
        return;
    Destroy(table_[static_cast<size_t>(index)]);
    // Trailing gaps are dropped as well: with slot 4 already empty, freeing slot 5 takes highest_
    // from 5 to 3. Gaps further down stay, so the other indices remain valid.
    while (highest_ > 0 && !table_[static_cast<size_t>(highest_)])
        --highest_;
}

// Returns the store to its state after construction, with all procedures, modules and frames gone.
// The system variables are not rebuilt, so CreateSystemVariables has to follow before they can be
// used again.
void TVlxVariables::Reset()
{
    for (int32_t i = highest_; i >= 1; --i)
        Destroy(table_[static_cast<size_t>(i)]);
    for (auto& variable : system_)
        Destroy(variable);
    system_.clear();
    modules_.clear();
    procedures_.clear();
    currentModule_ = 0;
    frameBase_ = kNoFrame;
    savedFrameBase_ = kNoFrame;
    highest_ = 0;
    restrictToModule_ = false;
    AddInitialVariables();
}
