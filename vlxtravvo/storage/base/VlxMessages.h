// The engine's numbered messages 1 to 188. Callers format a text with the
// argument of their case (a file, index or column name, a value) and raise
// or record it under its number.
#pragma once

#include "SysFormat.h"

#include <cstdint>
#include <string>

constexpr int32_t kEngineMessageCount = 188;

// The text of a code; empty for a code without a text and outside 1..188.
const std::string& EngineMessage(int32_t code);
bool HasEngineMessage(int32_t code);

// The text of the code formatted with its arguments (none for texts without
// a pattern). A text that does not fit the arguments raises EConvertError.
std::string FormatEngineMessage(int32_t code, std::initializer_list<FormatArg> args = {});
std::u16string FormatEngineMessageW(int32_t code, std::initializer_list<FormatArg> args = {});
