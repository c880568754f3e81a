/*
 * Turns what the regex engine returns into input-pane marks and status-line text. Marks come
 * either from a finished collection or one at a time through a callback while the engine runs.
 * Their count then goes to the report, where zero leads to a check of the pattern for a fault.
 */
#include "Findings.h"

#include "codepage/cp936.h"

#include <string>

namespace {

// Returns the reason in the window's words for the faults users meet most, the engine's own for
// the rest.
AnsiString reasonOf(const TPatternError& error)
{
    switch (error.Fault) {
    case TPatternFault::MissingParenthesis: return said(u"缺少右括号");
    case TPatternFault::MissingBracket: return said(u"缺少右方括号");
    case TPatternFault::NothingToRepeat: return said(u"量词前面没有可以重复的内容");
    case TPatternFault::RangeOutOfOrder: return said(u"字符范围的顺序颠倒");
    case TPatternFault::QuantifierOutOfOrder: return said(u"量词 {} 中的数字顺序颠倒");
    case TPatternFault::UnknownEscape: return said(u"无法识别的转义字符");
    case TPatternFault::LookbehindNotFixed: return said(u"后行断言的长度不固定");
    case TPatternFault::DuplicateName: return said(u"分组名称重复");
    case TPatternFault::UnknownGroup: return said(u"反向引用的分组不存在");
    case TPatternFault::Other: break;
    }
    return error.Message;
}

}

AnsiString said(std::u16string_view words) { return codepage::encode(words); }

AnsiString grouped(std::size_t n)
{
    const std::string digits = std::to_string(n);
    AnsiString shown;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one at i = 1
        // (six left) and at i = 4 (three left). The test on i keeps 123456 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            shown += ',';
        shown += digits[i];
    }
    return shown;
}

textpane::Marks marksOf(const TMatchCollection& matches)
{
    textpane::Marks marks;
    marks.resize(static_cast<std::size_t>(matches.Count));
    // A match at position 1 gets offset 0.
    for (std::size_t i = 0; i < marks.size(); ++i)
        marks[i] = {static_cast<std::uint32_t>(matches.Positions[i] - 1), static_cast<std::uint32_t>(matches.Lengths[i])};
    return marks;
}

TMatchReceiver markInto(textpane::Marks& marks)
{
    // The receiver holds a reference, so marks must outlive it. Offsets arrive zero-based and need
    // no shift, unlike those in marksOf.
    return [&marks](std::int32_t offset, std::int32_t length, std::int64_t) {
        marks.push_back({static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length)});
    };
}

MatchReport matchReport(const AnsiString& pattern, std::size_t matches, std::u16string_view before, std::size_t count,
                        std::u16string_view after, std::chrono::milliseconds took)
{
    if (matches == 0) {
        TPatternError error;
        // The pattern is checked only after a run without matches. Offset counts the characters
        // before the fault, so 4 is shown as character 5, while faultAt keeps 4 as a caret
        // position.
        if (RegexPatternError(pattern, 0, error))
            return {said(u"表达式错误（第 ") + grouped(static_cast<std::size_t>(error.Offset) + 1) + said(u" 个字符）：") +
                        reasonOf(error),
                    error.Offset};
        return {said(u"没有匹配"), std::nullopt};
    }
    return {said(before) + grouped(count) + said(after) + said(u"，用时 ") + grouped(static_cast<std::size_t>(took.count())) +
                said(u" 毫秒"),
            std::nullopt};
}
