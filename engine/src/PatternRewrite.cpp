#include "PatternRewrite.h"

#include "rgx.h"

#include <vector>

namespace engine {

namespace {

// The options of the pattern's text that the rewrite follows, for the group being read.
struct Scope {
    bool dotAll = false;
    bool extended = false;
};

// Fails between the CR and the LF of CR LF. The two are written as classes of everything else,
// whose ranges neither begin nor end at a CR or LF: PCRE2 would take a literal CR or LF, even in
// a class, for the pattern's naming them, and would then try a match at the LF after a failed CR.
constexpr std::u16string_view crLfMiddle = u"(?!(?<=[^\\x00-\\x0c\\x0e-\\uffff])[^\\x00-\\x09\\x0b-\\uffff]))";

bool isPatternSpace(char16_t unit) { return unit == u' ' || (unit >= u'\t' && unit <= u'\r'); }

class Rewriter {
public:
    Rewriter(std::u16string_view pattern, std::int32_t flags, bool referenceCallouts, std::span<const std::size_t> scanCallouts)
        : in_(pattern), callouts_(referenceCallouts), scanCallouts_(scanCallouts)
    {
        scope_.dotAll = (flags & RGX_DOTALL) != 0;
        scope_.extended = (flags & RGX_EXTENDED) != 0;
        out_.units.reserve(pattern.size() + 16);
    }

    RewrittenPattern run()
    {
        while (i_ < in_.size())
            step();
        return std::move(out_);
    }

private:
    char16_t at(std::size_t j) const { return j < in_.size() ? in_[j] : u'\0'; }

    void copy(std::size_t count)
    {
        count = std::min(count, in_.size() - i_);
        out_.units.append(in_.substr(i_, count));
        i_ += count;
    }

    void copyThrough(std::size_t last) { copy(last + 1 - i_); }

    // Returns true when a counted repeat whose least count is two or more begins at j.
    bool countedRepeatAt(std::size_t j) const
    {
        if (at(j) != u'{')
            return false;
        unsigned long least = 0;
        std::size_t k = j + 1;
        while (at(k) >= u'0' && at(k) <= u'9' && least < 100000)
            least = least * 10 + (at(k++) - u'0');
        if (k == j + 1)
            return false;
        if (at(k) == u',') {
            ++k;
            while (at(k) >= u'0' && at(k) <= u'9')
                ++k;
        }
        return at(k) == u'}' && least >= 2;
    }

    // Returns true when a possessive quantifier begins at j.
    bool possessiveQuantifierAt(std::size_t j) const
    {
        if (at(j) == u'*' || at(j) == u'+' || at(j) == u'?')
            return at(j + 1) == u'+';
        if (at(j) != u'{')
            return false;
        std::size_t k = j + 1;
        while ((at(k) >= u'0' && at(k) <= u'9') || at(k) == u',')
            ++k;
        return k > j + 1 && at(k) == u'}' && at(k + 1) == u'+';
    }

    // Returns true when a back-reference begins at i_: \1 to \9, \g, \k or (?P=.
    bool referenceHere() const
    {
        if (at(i_) == u'\\')
            return (at(i_ + 1) >= u'1' && at(i_ + 1) <= u'9') || at(i_ + 1) == u'g' || at(i_ + 1) == u'k';
        return at(i_) == u'(' && at(i_ + 1) == u'?' && at(i_ + 2) == u'P' && at(i_ + 3) == u'=';
    }

    void guardedAnchor(std::u16string_view anchor, std::size_t length)
    {
        out_.units += u"(?:";
        out_.units += anchor;
        out_.units += crLfMiddle;
        ++out_.addedLookbehinds;
        i_ += length;
    }

    void step()
    {
        const char16_t unit = in_[i_];
        if (scope_.extended && unit == u'#') {
            std::size_t end = i_;
            while (end < in_.size() && in_[end] != u'\n' && in_[end] != u'\r')
                ++end;
            copy(end - i_);
            return;
        }
        if (scope_.extended && isPatternSpace(unit)) {
            copy(1);
            return;
        }
        // A place inside an item copied whole is not one where an item begins.
        while (!scanCallouts_.empty() && scanCallouts_.front() <= i_) {
            if (scanCallouts_.front() == i_)
                out_.units += u"(?C1)";
            scanCallouts_ = scanCallouts_.subspan(1);
        }
        if (callouts_ && referenceHere()) {
            out_.units += u"(?C)";
            // (?P=name) is a group of its own, read on below.
            if (unit == u'\\') {
                copy(2);
                return;
            }
        }
        switch (unit) {
        case u'\\':
            escape();
            return;
        case u'[':
            characterClass();
            return;
        case u'(':
            openGroup();
            return;
        case u')':
            if (!scopes_.empty()) {
                scope_ = scopes_.back();
                scopes_.pop_back();
            }
            copy(1);
            if (possessiveQuantifierAt(i_))
                out_.atomicGroup = true;
            return;
        case u'^':
            guardedAnchor(u"^", 1);
            return;
        case u'$':
            guardedAnchor(u"$", 1);
            return;
        case u'.':
            if (scope_.dotAll && countedRepeatAt(i_ + 1)) {
                out_.units += u"[\\s\\S]";
                ++i_;
                return;
            }
            copy(1);
            return;
        default:
            copy(1);
            return;
        }
    }

    void escape()
    {
        const char16_t next = at(i_ + 1);
        if (next == u'Q') {
            const std::size_t end = in_.find(u"\\E", i_ + 2);
            copy(end == std::u16string_view::npos ? in_.size() - i_ : end + 2 - i_);
        } else if (next == u'Z') {
            guardedAnchor(u"\\Z", 2);
        } else if (next == u'C' && countedRepeatAt(i_ + 2)) {
            out_.units += u"[\\s\\S]";
            i_ += 2;
        } else if (next == u'c') {
            // \cX names a control character by any X, "[" and "\" among them.
            copy(3);
        } else {
            copy(2);
        }
    }

    // Copies the class whose "[" is at i_: "]" right after "[" or "[^" is a member, [:name:]
    // inside ends with ":]", \Q...\E quotes members.
    void characterClass()
    {
        std::size_t j = i_ + 1;
        if (at(j) == u'^')
            ++j;
        if (at(j) == u']')
            ++j;
        while (j < in_.size() && in_[j] != u']') {
            if (in_[j] == u'\\' && at(j + 1) == u'Q') {
                const std::size_t end = in_.find(u"\\E", j + 2);
                j = end == std::u16string_view::npos ? in_.size() : end + 2;
            } else if (in_[j] == u'\\') {
                j += 2;
            } else if (in_[j] == u'[' && at(j + 1) == u':') {
                const std::size_t close = in_.find(u":]", j + 2);
                j = close == std::u16string_view::npos ? in_.size() : close + 2;
            } else {
                ++j;
            }
        }
        copy(j + 1 - i_);
    }

    // Applies the option letters in_[from, to) (as in (?s-x) or (?^s)) to scope.
    void applyOptions(std::size_t from, std::size_t to, Scope& scope) const
    {
        bool on = true;
        for (std::size_t k = from; k < to; ++k) {
            switch (in_[k]) {
            case u'-':
                on = false;
                break;
            case u'^':
                scope.dotAll = scope.extended = false;
                break;
            case u's':
                scope.dotAll = on;
                break;
            case u'x':
                scope.extended = on;
                break;
            default:
                break;
            }
        }
    }

    void openGroup()
    {
        if (at(i_ + 1) == u'?' && at(i_ + 2) == u'#') {
            const std::size_t close = in_.find(u')', i_ + 3);
            copy(close == std::u16string_view::npos ? in_.size() - i_ : close + 1 - i_);
            return;
        }
        if (at(i_ + 1) == u'*') {
            // A verb such as (*COMMIT) or (*MARK:name) opens no group; (*atomic:...) and the
            // named look-arounds (*pla:...) do.
            std::size_t j = i_ + 2;
            while (j < in_.size() && in_[j] != u')' && in_[j] != u':')
                ++j;
            const std::u16string_view name = in_.substr(i_ + 2, j - (i_ + 2));
            const bool opensGroup = at(j) == u':' && !name.empty() && name.front() >= u'a' && name.front() <= u'z';
            if (!opensGroup) {
                const std::size_t close = in_.find(u')', j);
                copy(close == std::u16string_view::npos ? in_.size() - i_ : close + 1 - i_);
                return;
            }
            if (name == u"atomic" || name == u"a")
                out_.atomicGroup = true;
            scopes_.push_back(scope_);
            copyThrough(j);
            return;
        }
        scopes_.push_back(scope_);
        if (at(i_ + 1) != u'?') {
            copy(1);
            return;
        }
        if (at(i_ + 2) == u'>')
            out_.atomicGroup = true;
        // Option settings: (?s) holds to the end of the enclosing group, (?s:...) inside it.
        std::size_t j = i_ + 2;
        while ((at(j) >= u'a' && at(j) <= u'z') || (at(j) >= u'A' && at(j) <= u'Z') || at(j) == u'-' || at(j) == u'^')
            ++j;
        if (j > i_ + 2 && at(j) == u')') {
            scopes_.pop_back();
            applyOptions(i_ + 2, j, scope_);
            copyThrough(j);
            return;
        }
        if (j > i_ + 2 && at(j) == u':') {
            applyOptions(i_ + 2, j, scope_);
            copyThrough(j);
            return;
        }
        copy(2);
    }

    std::u16string_view in_;
    bool callouts_;
    std::span<const std::size_t> scanCallouts_;  // those still to come
    std::size_t i_ = 0;
    Scope scope_;
    std::vector<Scope> scopes_;  // the scopes of the enclosing groups, innermost last
    RewrittenPattern out_;
};

}

RewrittenPattern rewriteForPcre2(std::u16string_view pattern, std::int32_t flags, bool referenceCallouts,
                                 std::span<const std::size_t> scanCallouts)
{
    return Rewriter(pattern, flags, referenceCallouts, scanCallouts).run();
}

}
