// TravvoTexts: the fixed texts the exchange tool prints: the banner line and
// the two help levels, each line as the user sees it, without line ends.
#pragma once

#include <string>
#include <vector>

namespace TravvoMain {

constexpr int kToolVersionMajor = 2;
constexpr int kToolVersionMinor = 0;
constexpr int kToolVersionRelease = 0;

// "Mosslight Vellox Database Data Exchange Version 2.0.0 (VLX 7.0.7)" for
// engine version 7017: v div 1000, (v mod 1000) div 100, v mod 10.
std::string BannerLine(int engineVersion);

// Level 1: the overview; level 2: the extended syntax.
const std::vector<std::string>& HelpLines(int level);

extern const char* const kHelpHint;       // the line after every error message
extern const char* const kRefusalMessage; // neither name is an engine table
extern const char* const kUnknownException;
// A target named as an engine table but asked for in another format (%s:
// the target's name).
extern const char* const kEngineTargetMessage;
// A text file without -s.
extern const char* const kNoSeparatorMessage;

} // namespace TravvoMain
