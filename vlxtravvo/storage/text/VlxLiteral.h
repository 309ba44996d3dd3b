// Engine-language string literals.
#pragma once

#include <string>

// The literal that stands for a text in the engine language: segments
// delimited by apostrophes or double quotes, joined by "+", so that any mix
// of quote characters can be written without escapes.
std::u16string MakeStringLiteral(const std::u16string& text);
