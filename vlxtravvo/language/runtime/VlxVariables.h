// TVlxVariables: the variable store of a session.  It holds every variable
// that the session's modules, procedures and expressions declare, in one
// flat table of indices 1..8192 (globals of modules and locals of running
// procedures), and the system variables from 8193 on.  It also keeps the
// module table, the procedure table with the local-variable definitions of
// each procedure, the modules in scope, and the frame base that makes the
// locals of a running procedure addressable relative to the frame.
//
// An index with bit 15 set is frame-relative: frame base + (index & 0x7FFF).
// Index 0 means "not found".  Results are 0 or an index on success and a
// negated engine message number on failure.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VlxRelationSets.h"
#include "VlxVariableClasses.h"
#include "VlxVariant.h"

class TVlxStack;
class TVlxSorter;
class TVlxSolver;
class TVlxBookmarkList;

constexpr int32_t kMaxVariables = 8192;
constexpr int32_t kFirstSystemVariable = kMaxVariables + 1;
constexpr uint16_t kFrameRelative = 0x8000;
constexpr uint16_t kNoFrame = 0xFFFF;
constexpr int32_t kMaxModules = 500;
constexpr int32_t kMaxProcedures = 4999;

// Positions of the system variables (index = 8192 + position).
enum : int32_t {
    svError = 1, // "Fehler": the language's error number
    svToday = 2, // "today": DateStr(Today)
    svNow = 3,   // "now": TimeStr(Now)
    svLine = 4,
    svPage = 5,
    svProgramPath = 6, // "VLX-Path": the program's folder
    svToMargin = 7,
    svBrowser = 8, // "SysBrowser"
    svDefInput = 9,
    svErrorObject = 10, // "Error": an object of the class "Exception"
};

// Kinds of variables and of local-variable definitions.
enum : int32_t {
    vkOther = 0,
    vkSingle = 1,
    vkArray = 2,
    vkStatistic = 3,
    vkDefinition = 4,
};

// One local variable of a procedure, made when the procedure is called.
struct TVlxLocalDefinition {
    std::string Name;
    int16_t Type = 0;
    int16_t Kind = vkSingle;
    uint8_t Flags = 0; // bit 0: passed by reference
    TVlxRelationSet RelationSet {};
    std::vector<int32_t> Indices; // variables made for it, when recorded
    TVlxArrayDescriptor Descriptor;
};

struct TVlxProcedure {
    std::string Name;
    int16_t Module = 0;
    std::vector<TVlxLocalDefinition> Locals;
};

// Evaluates a definition's code into a value: 0 or an error code.
using TVlxEvaluateCallback = std::function<int32_t(const std::string& code, TVlxVariant& value)>;
// Called with an object's reference before a variable holding it is freed.
using TVlxObjectNotification = std::function<void(uintptr_t reference)>;

class TVlxVariables {
public:
    TVlxVariables(TVlxStack* stack, TVlxSorter* sorter);
    ~TVlxVariables();
    TVlxVariables(const TVlxVariables&) = delete;
    TVlxVariables& operator=(const TVlxVariables&) = delete;

    void SetEvaluateCallback(TVlxEvaluateCallback callback) { evaluate_ = std::move(callback); }
    void SetObjectNotification(TVlxObjectNotification notification) { notify_ = std::move(notification); }

    // Creation: the index, or -53 when the table is full (the variable is
    // freed), -127 for an array over 16 MB.
    int32_t CreateSingle(const std::string& name, bool byReference, uint16_t type);
    int32_t CreateArray(const std::string& name, bool byReference, const TVlxArrayDescriptor& descriptor,
                        uint16_t type);
    int32_t CreateDefVariable(const std::string& name, const TVlxRelationSet& relations);
    int32_t CreateStatistic(const std::string& code, uint16_t type, const TVlxRelationSet& relations);
    int32_t CreateUserAggregate(const std::string& key, uint16_t type);
    // Places a variable made by the caller (the store owns it from now on).
    int32_t AddVariable(std::unique_ptr<TVlxVariable> variable);
    // Appends to the system list: the variable's index.
    int32_t AddSystemVariable(std::unique_ptr<TVlxVariable> variable);
    // The nine system variables ("Fehler" .. "DefInput"); the system list is
    // emptied first.
    void CreateSystemVariables();
    // The tenth system variable "Error", holding a new object of the class
    // "Exception" made by the interpreter: its index, or 0 when the class
    // or the object cannot be made.
    int32_t AddErrorVariable(TVlxSolver& solver);

    // Lookup.
    int32_t FindVariable(const std::string& name) const;
    int32_t FindSystemVariable(const std::string& name) const;
    int32_t ResolveIndex(int32_t index) const;
    bool IsValidIndex(int32_t index) const;
    TVlxVariable* GetVariable(int32_t index) const;
    uint16_t GetType(int32_t index) const;
    bool GetNameAndType(int32_t index, std::string& name, uint16_t& type) const;
    int32_t VariableKind(int32_t index) const;
    bool IsSystem(int32_t index) const;
    bool IsStatistic(int32_t index) const;
    TVlxRelationSet GetRelationSet(int32_t index) const;

    // Values.  A definition variable is evaluated through the callback; a
    // variable without a value gives 25.
    int32_t GetValue(int32_t index, TVlxVariant& value) const;
    // The value in the key form: a type code and TVlxVariant::TypedValueSize bytes.
    int32_t GetValueAsKey(int32_t index, int32_t& typeCode, void* buffer, bool& isNull) const;
    // -56 when the index is no single variable, -44 when the value's type
    // cannot be stored in it.
    int32_t SetValue(int32_t index, const TVlxVariant& value);
    // Stores a definition's code, evaluates it once and takes the result's type.
    int32_t SetDefinition(int32_t index, const std::string& code);
    void SetSystemInteger(int32_t position, int64_t value);

    // Arrays by index (-51 when the index is no array).
    TVlxArrayVariable* GetArray(int32_t index) const;
    int32_t UpperBound(int32_t index, int32_t dimension) const;
    int64_t ElementCount(int32_t index) const;
    uint8_t* DataAddress(int32_t index) const;
    int32_t TotalSize(int32_t index) const;
    int32_t DimensionCount(int32_t index) const;
    int32_t Redim(int32_t index, const int32_t* upperBounds, int32_t dimensionCount);
    int32_t ClearArray(int32_t index);
    // Raw bytes, the smaller size; the bytes copied.
    int32_t CopyArrayOut(int32_t index, void* buffer, int32_t size) const;
    int32_t CopyArrayIn(int32_t index, const void* buffer, int32_t size);
    // Position of the first equal element; -1 when none.
    int64_t FindInIntArray(int32_t index, int64_t value) const;
    int64_t FindInFloatArray(int32_t index, double value) const;
    int64_t FindInStringArray(int32_t index, const std::string& value) const;
    std::vector<std::string> StringArrayToList(int32_t index) const;
    // String arrays only (else 44): elements 0..n, n at most the first
    // upper bound; 99 when sorting runs out of memory.
    int32_t SortArray(int32_t index, int32_t n);
    int32_t ArrayToBookmarks(int32_t index, TVlxBookmarkList& list) const;
    int32_t ArrayFromBookmarks(int32_t index, const TVlxBookmarkList& list);

    // Modules and procedures.
    // The module of a file name (".mod" added without an extension): its
    // 1-based number, or 0.
    int32_t FindModule(const std::string& fileName) const;
    // Adds a module (or finds it): its number, -53 when 500 are known.
    int32_t AddModule(const std::string& fileName);
    // Adds a module to the modules in scope (searched from the last added).
    void AddModuleToScope(int32_t module);
    void SetCurrentModule(int32_t module) { currentModule_ = static_cast<int16_t>(module); }
    int32_t CurrentModule() const { return currentModule_; }
    void SetRestrictToCurrentModule(bool restrict) { restrictToModule_ = restrict; }
    int32_t AddProcedure(const std::string& name, int32_t module);
    int32_t FindProcedure(const std::string& moduleFileName, const std::string& name) const;
    int32_t FindProcedureByName(const std::string& name) const;
    std::string ProcedureName(int32_t procedure) const;
    TVlxProcedure* GetProcedure(int32_t procedure);
    // Appends a definition; a second one of the same name is ignored.
    void DeclareLocal(int32_t procedure, const TVlxLocalDefinition& definition);
    // Creates the variables of the definitions: 0 or the first failure.
    // `byReference` honours the definitions' by-reference flag; with
    // `record` each new index is kept with its definition.
    int32_t InstantiateLocals(std::vector<TVlxLocalDefinition>& definitions, bool record, bool byReference);
    // The frame-relative index of a local of the procedure; 0 when none.
    int32_t LocalToFrameIndex(int32_t procedure, const std::string& name) const;

    // Frames.
    void BeginCall(int32_t module);
    void EnterFrame();
    void FreeFrameVariables();
    void LeaveFrame(int32_t module, uint16_t savedBase, uint16_t frameBase);
    uint16_t FrameBase() const { return frameBase_; }
    uint16_t SavedFrameBase() const { return savedFrameBase_; }
    int32_t HighestIndex() const { return highest_; }
    // Saves the table (indices 1..highest) and the frame state on the value
    // stack and starts an empty table; PopTable frees the current variables
    // and brings the saved ones back.
    void PushTable();
    void PopTable();

    // Lifetime.
    void Reset();
    void FreeVariable(int32_t index);
    int32_t SystemVariableCount() const { return static_cast<int32_t>(system_.size()); }

private:
    int32_t Place(std::unique_ptr<TVlxVariable> variable);
    void Destroy(std::unique_ptr<TVlxVariable>& variable);
    void AddInitialVariables();

    TVlxEvaluateCallback evaluate_;
    TVlxObjectNotification notify_;
    TVlxStack* stack_;
    TVlxSorter* sorter_;
    std::vector<std::string> modules_;
    int16_t currentModule_ = 0;
    std::vector<TVlxProcedure> procedures_;
    std::vector<int16_t> scope_;
    std::vector<std::unique_ptr<TVlxVariable>> table_; // [0] unused
    std::vector<std::unique_ptr<TVlxVariable>> system_;
    uint16_t frameBase_ = kNoFrame;
    uint16_t savedFrameBase_ = kNoFrame;
    int32_t highest_ = 0;
    bool restrictToModule_ = false;
};
