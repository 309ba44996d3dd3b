// What the parts of the word-table scanner share: the items of a column
// list and the word splitter. Included by the scanner's own units only.
#pragma once

#include "VlxFullTextScanner.h"

#include <functional>
#include <string>

struct TFullTextScanner::TColumnItem {
    uint8_t RelationNo = 0;
    int16_t Column = 0;
    bool ViaLink = false;
    std::string LinkPath; // the path's bytes: step count, then 3n + 3 bytes
};

// Splits texts, piece by piece, into words. The state survives from piece
// to piece, so a word may go on in the next piece (a line broken only for
// its width); a piece flagged as the last closes the word. Words are at most
// 255 characters; a word found among the stop words is dropped.
class TFullTextScanner::TSplitter {
public:
    using TSink = std::function<void(const std::string& word)>;
    enum class TLetters {
        Identifier, // the engine's identifier characters: letters, digits, "-", "@", "_", umlauts, sharp s
        WordLetter, // IsWordLetter: letters only
    };

    TSplitter(bool html, TLetters letters, const std::string& extraChars, const TStringList* stopWords,
              TSink sink);
    void Scan(const std::string& piece, bool last);
    bool IsWordChar(char c) const;

private:
    enum : uint8_t { InWord = 0, BetweenWords = 1, InTag = 2, InEntity = 3 };
    void Append(char c);
    void TakeWord();
    bool IsEntityChar(char c) const;

    bool html_;
    TLetters letters_;
    std::string extraChars_;
    const TStringList* stopWords_;
    TSink sink_;
    uint8_t state_ = BetweenWords;
    std::string word_;
    std::string entity_;
};
