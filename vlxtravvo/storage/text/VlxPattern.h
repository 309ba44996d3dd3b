// Pattern matching for LIKE-style conditions and file masks.
#pragma once

#include <string>

// Matches a text against a pattern.  The escape character makes the next
// pattern character a literal; the multi wildcard matches any run of
// characters, the single wildcard any one character.  A wildcard or escape
// character of 0 is not used.  Without case sensitivity both sides are
// compared upper-cased (Latin-1).  An empty pattern matches everything.
bool MatchPattern(const std::u16string& text, const std::u16string& pattern, bool caseSensitive,
                  char16_t escape, char16_t multi, char16_t single);

// File-mask matching of 8-bit names: "*" and "?", without regard to case.
bool MatchWildcard(const std::string& text, const std::string& pattern);
