// Helpers shared by the SQL tests: parsing a text, running the scanner over
// it, and catching the exceptions of the front end.
#pragma once

#include "VlxSqlConditionNodes.h"
#include "VlxSqlErrors.h"
#include "VlxSqlParser.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SysUnicode.h"

// UTF-8 source text to the parser's UTF-16.
inline std::u16string W(const std::string& utf8)
{
    return Utf8ToWide(utf8);
}

inline std::string U8(const std::u16string& text)
{
    return WideToUtf8(text);
}

inline std::unique_ptr<TVlxSearchCondition> ParseSqlCondition(const std::string& text)
{
    TSqlParser parser;
    parser.Text = W(text);
    auto condition = parser.ParseCondition(nullptr);
    parser.ExpectEnd();
    return condition;
}

inline std::unique_ptr<TVlxExpression> ParseSqlExpression(const std::string& text)
{
    TSqlParser parser;
    parser.Text = W(text);
    parser.Start(nullptr);
    auto expression = parser.ParseExpression();
    parser.ExpectEnd();
    return expression;
}

// The exception a parse raises; fails the test when none is raised.
inline ESqlParser CatchSyntax(const std::function<void()>& run)
{
    try {
        run();
    } catch (const ESqlParser& e) {
        return e;
    }
    ADD_FAILURE() << "no syntax error";
    return ESqlParser(0, 0, 0, "", "");
}

inline EVlxSqlUnexpectedToken CatchUnexpected(const std::function<void()>& run)
{
    try {
        run();
    } catch (const EVlxSqlUnexpectedToken& e) {
        return e;
    }
    ADD_FAILURE() << "no unexpected-token error";
    return EVlxSqlUnexpectedToken(0, 0, "", "", "");
}
