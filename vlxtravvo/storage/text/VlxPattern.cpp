/*
 * Matching runs in two stages: the pattern is first turned into tokens, with escapes resolved and
 * letters folded, and the matcher then walks text and tokens side by side. Both public functions
 * share these templates, for 8-bit and 16-bit units alike, and differ in the wildcards and escape
 * they pass. The same caseSensitive value must reach both stages, because the matcher folds only
 * the text.
 */
#include "VlxPattern.h"

#include "VlxLatin1.h"

#include <cstdint>
#include <vector>

namespace {

enum class TokenKind { Literal, Single, Multi };

struct Token {
    TokenKind kind;
    char16_t c;
};

// Character code of a text unit: 8-bit text is taken as unsigned bytes.
inline char16_t Code(char c)
{
    // Without the cast, a signed char 0xE4 would be sign-extended to 0xFFE4.
    return static_cast<uint8_t>(c);
}
inline char16_t Code(char16_t c)
{
    return c;
}

inline char16_t Fold(char16_t code, bool caseSensitive)
{
    return caseSensitive ? code : UpCaseLatin1Wide(code);
}

template <typename Unit>
std::vector<Token> Tokenize(const std::basic_string<Unit>& pattern, char16_t escape, char16_t multi,
                            char16_t single, bool caseSensitive)
{
    std::vector<Token> tokens;
    tokens.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char16_t c = Code(pattern[i]);
        // An escape as the last unit has nothing to protect, so it falls through to the tests
        // below.
        if (escape != 0 && c == escape && i + 1 < pattern.size())
            tokens.push_back({TokenKind::Literal, Fold(Code(pattern[++i]), caseSensitive)});
        else if (multi != 0 && c == multi)
            tokens.push_back({TokenKind::Multi, 0});
        else if (single != 0 && c == single)
            tokens.push_back({TokenKind::Single, 0});
        else
            tokens.push_back({TokenKind::Literal, Fold(c, caseSensitive)});
    }
    return tokens;
}

// Wildcard matching with one backtrack point (the most recent multi
// wildcard): at most text length times pattern length steps.
template <typename Unit>
bool Match(const std::basic_string<Unit>& text, const std::vector<Token>& tokens, bool caseSensitive)
{
    // Needed for the empty pattern, which would otherwise match only an empty text.
    if (tokens.empty())
        return true;
    size_t t = 0;
    size_t p = 0;
    size_t starP = std::string::npos;
    size_t starT = 0;
    while (t < text.size()) {
        if (p < tokens.size() && tokens[p].kind == TokenKind::Multi) {
            starP = p++;
            starT = t;
            continue;
        }
        if (p < tokens.size()
            && (tokens[p].kind == TokenKind::Single || tokens[p].c == Fold(Code(text[t]), caseSensitive))) {
            ++p;
            ++t;
            continue;
        }
        if (starP == std::string::npos)
            return false;
        // Lets the last multi wildcard take one more unit and retries behind it: with abcbd
        // against a*bd, the try at the first b fails on c, the one at the second b succeeds.
        p = starP + 1;
        t = ++starT;
    }
    while (p < tokens.size() && tokens[p].kind == TokenKind::Multi)
        ++p;
    return p == tokens.size();
}

} // namespace

bool MatchPattern(const std::u16string& text, const std::u16string& pattern, bool caseSensitive,
                  char16_t escape, char16_t multi, char16_t single)
{
    return Match(text, Tokenize(pattern, escape, multi, single, caseSensitive), caseSensitive);
}

bool MatchWildcard(const std::string& text, const std::string& pattern)
{
    return Match(text, Tokenize(pattern, 0, u'*', u'?', false), false);
}
