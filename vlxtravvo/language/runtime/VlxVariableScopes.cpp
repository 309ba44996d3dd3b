// The variable store's modules, procedures, procedure frames and the saved
// tables of calculations.
#include "VlxVariables.h"

#include <algorithm>

#include "SysText.h"
#include "VlxFileNames.h"
#include "VlxStack.h"
#include "WinPaths.h"

namespace {

// Manages the scoping side of the variable store: which modules are searched, which procedures
// they hold, and which table slots belong to the running call. A call moves through BeginCall,
// which marks the top of the table, EnterFrame, which makes that mark the frame base, and
// LeaveFrame, which frees the slots above the base and restores the caller's state. These steps
// share highest_, frameBase_ and savedFrameBase_ with the slot placement and name lookup of the
// store. PushTable and PopTable set the whole table aside on the stack and bring it back, and must
// be strictly paired.
constexpr int32_t kTooManyVariables = 53;

// A name without an extension gets ".mod", so "rates" and "rates.mod" are the same module while
// "rates.inc" stays as it is.
std::string ModuleFileName(const std::string& fileName)
{
    return ExtractFileExt(fileName).empty() ? fileName + ".mod" : fileName;
}

} // namespace

// The result is the position plus one, since 0 means not found; the comparison ignores case.
int32_t TVlxVariables::FindModule(const std::string& fileName) const
{
    const std::string name = ModuleFileName(fileName);
    for (size_t i = 0; i < modules_.size(); ++i) {
        if (AnsiSameText(modules_[i], name))
            return static_cast<int32_t>(i) + 1;
    }
    return 0;
}

// Adding a known module again returns its existing number, so numbers stay stable; a full list
// gives -53.
int32_t TVlxVariables::AddModule(const std::string& fileName)
{
    if (const int32_t known = FindModule(fileName))
        return known;
    if (static_cast<int32_t>(modules_.size()) >= kMaxModules)
        return -kTooManyVariables;
    modules_.push_back(ModuleFileName(fileName).substr(0, 255));
    return static_cast<int32_t>(modules_.size());
}

// Lookups walk the scope from back to front, so the module added last is searched first. One
// already present is moved rather than duplicated: adding 1 to {0, 1, 2} gives {0, 2, 1}.
void TVlxVariables::AddModuleToScope(int32_t module)
{
    scope_.erase(std::remove(scope_.begin(), scope_.end(), module), scope_.end());
    scope_.push_back(static_cast<int16_t>(module));
}

// Duplicate names are not refused here; the lookups return the one added first within a module.
int32_t TVlxVariables::AddProcedure(const std::string& name, int32_t module)
{
    if (static_cast<int32_t>(procedures_.size()) >= kMaxProcedures)
        return -kTooManyVariables;
    TVlxProcedure procedure;
    procedure.Name = name;
    procedure.Module = static_cast<int16_t>(module);
    procedures_.push_back(std::move(procedure));
    return static_cast<int32_t>(procedures_.size());
}

int32_t TVlxVariables::FindProcedure(const std::string& moduleFileName, const std::string& name) const
{
    const int32_t module = FindModule(moduleFileName);
    if (module == 0)
        return 0;
    for (size_t i = 0; i < procedures_.size(); ++i) {
        if (procedures_[i].Module == module && AnsiSameText(procedures_[i].Name, name))
            return static_cast<int32_t>(i) + 1;
    }
    return 0;
}

int32_t TVlxVariables::FindProcedureByName(const std::string& name) const
{
    // In "module.name" the part before the first point selects the module, whether or not it is in
    // scope. If that finds nothing, the whole text, point included, is still tried against the
    // modules in scope.
    const size_t point = name.find('.');
    if (point != std::string::npos) {
        if (const int32_t found = FindProcedure(name.substr(0, point), name.substr(point + 1)))
            return found;
    }
    for (auto module = scope_.rbegin(); module != scope_.rend(); ++module) {
        for (size_t i = 0; i < procedures_.size(); ++i) {
            if (procedures_[i].Module == *module && AnsiSameText(procedures_[i].Name, name))
                return static_cast<int32_t>(i) + 1;
        }
    }
    return 0;
}

std::string TVlxVariables::ProcedureName(int32_t procedure) const
{
    if (procedure < 1 || procedure > static_cast<int32_t>(procedures_.size()))
        return {};
    return procedures_[static_cast<size_t>(procedure - 1)].Name;
}

// The pointer leads into the procedures_ vector, so a later AddProcedure may invalidate it; keep
// the number instead.
TVlxProcedure* TVlxVariables::GetProcedure(int32_t procedure)
{
    if (procedure < 1 || procedure > static_cast<int32_t>(procedures_.size()))
        return nullptr;
    return &procedures_[static_cast<size_t>(procedure - 1)];
}

// The order of declaration fixes each local's frame offset, see LocalToFrameIndex. A repeated name
// is ignored and the first definition stays; unlike procedure names, the comparison is
// case-sensitive.
void TVlxVariables::DeclareLocal(int32_t procedure, const TVlxLocalDefinition& definition)
{
    TVlxProcedure* target = GetProcedure(procedure);
    if (!target)
        return;
    for (const TVlxLocalDefinition& local : target->Locals) {
        if (local.Name == definition.Name)
            return;
    }
    target->Locals.push_back(definition);
}

int32_t TVlxVariables::InstantiateLocals(std::vector<TVlxLocalDefinition>& definitions, bool record,
                                         bool byReference)
{
    for (TVlxLocalDefinition& definition : definitions) {
        // Bit 1 of the definition marks a by-reference parameter, which counts only when the
        // caller asks for sharing.
        const bool shared = byReference && (definition.Flags & 1);
        const uint16_t type = static_cast<uint16_t>(definition.Type);
        int32_t index;
        switch (definition.Kind) {
        case vkArray:
            index = CreateArray(definition.Name, shared, definition.Descriptor, type);
            break;
        case vkStatistic:
            index = CreateStatistic(definition.Name, type, definition.RelationSet);
            break;
        case vkDefinition:
            index = CreateDefVariable(definition.Name, definition.RelationSet);
            break;
        default:
            index = CreateSingle(definition.Name, shared, type);
            if (index > 0) {
                if (auto* single = dynamic_cast<TVlxSingleVariable*>(GetVariable(index)))
                    single->RelationSet = definition.RelationSet;
            }
            break;
        }
        // The locals created before the failing one stay in the table; nothing is rolled back
        // here.
        if (index < 0)
            return index;
        if (record)
            definition.Indices.push_back(index);
    }
    return 0;
}

// The third local gives 3 | kFrameRelative, which ResolveIndex turns into slot frameBase_ + 3.
// This holds only if the locals occupy consecutive slots from the frame base on, in the order of
// their declaration.
int32_t TVlxVariables::LocalToFrameIndex(int32_t procedure, const std::string& name) const
{
    if (procedure < 1 || procedure > static_cast<int32_t>(procedures_.size()))
        return 0;
    const std::vector<TVlxLocalDefinition>& locals = procedures_[static_cast<size_t>(procedure - 1)].Locals;
    for (size_t i = 0; i < locals.size(); ++i) {
        if (locals[i].Name == name)
            return static_cast<int32_t>(i + 1) | kFrameRelative;
    }
    return 0;
}

// Only marks the current top: frameBase_ still belongs to the caller, and FindVariable looks no
// higher than the mark until EnterFrame clears it.
void TVlxVariables::BeginCall(int32_t module)
{
    savedFrameBase_ = static_cast<uint16_t>(highest_);
    currentModule_ = static_cast<int16_t>(module);
}

// With highest_ at 20 in BeginCall, the frame base becomes 20 and the frame's own variables start
// at slot 21.
void TVlxVariables::EnterFrame()
{
    frameBase_ = savedFrameBase_;
    savedFrameBase_ = kNoFrame;
}

void TVlxVariables::FreeFrameVariables()
{
    if (frameBase_ == kNoFrame)
        return;
    for (int32_t i = highest_; i > frameBase_; --i)
        Destroy(table_[static_cast<size_t>(i)]);
    // highest_ may already lie below the base, and it must not be raised over empty slots.
    highest_ = std::min<int32_t>(highest_, frameBase_);
}

// The caller passes the values it noted before the call. The frame has to be freed first, because
// FreeFrameVariables reads the frameBase_ that is overwritten here.
void TVlxVariables::LeaveFrame(int32_t module, uint16_t savedBase, uint16_t frameBase)
{
    FreeFrameVariables();
    currentModule_ = static_cast<int16_t>(module);
    savedFrameBase_ = savedBase;
    frameBase_ = frameBase;
}

namespace {

struct SavedTableHeader {
    int32_t Highest;
    uint16_t FrameBase;
    uint16_t SavedFrameBase;
};

} // namespace

// Ownership leaves the unique_ptrs and rests in the raw pointers on the stack until PopTable takes
// it back. Empty slots are saved as null, so each variable returns to its old index. System
// variables, modules and scope are not part of it.
void TVlxVariables::PushTable()
{
    std::vector<TVlxVariable*> saved(static_cast<size_t>(highest_));
    for (int32_t i = 1; i <= highest_; ++i)
        saved[static_cast<size_t>(i - 1)] = table_[static_cast<size_t>(i)].release();
    if (!saved.empty())
        stack_->Push(saved.data(), static_cast<uint32_t>(saved.size() * sizeof(TVlxVariable*)));
    // Pushed last so that PopTable reads it first and learns how many pointers lie beneath.
    const SavedTableHeader header {highest_, frameBase_, savedFrameBase_};
    stack_->Push(&header, sizeof(header));
    highest_ = 0;
    frameBase_ = kNoFrame;
    savedFrameBase_ = kNoFrame;
}

void TVlxVariables::PopTable()
{
    // The temporary table's variables go through Destroy before their slots are refilled, so that
    // notify_ still hears of their objects.
    for (int32_t i = highest_; i >= 1; --i)
        Destroy(table_[static_cast<size_t>(i)]);
    SavedTableHeader header {};
    stack_->Pop(&header, sizeof(header));
    std::vector<TVlxVariable*> saved(static_cast<size_t>(header.Highest));
    if (!saved.empty())
        stack_->Pop(saved.data(), static_cast<uint32_t>(saved.size() * sizeof(TVlxVariable*)));
    for (int32_t i = 1; i <= header.Highest; ++i)
        table_[static_cast<size_t>(i)].reset(saved[static_cast<size_t>(i - 1)]);
    highest_ = header.Highest;
    frameBase_ = header.FrameBase;
    savedFrameBase_ = header.SavedFrameBase;
}
