#include "PatternTraits.h"

namespace engine {

namespace {

class TraitsReader {
public:
    explicit TraitsReader(std::u16string_view units) : units_(units) {}

    void read(const SyntaxNode& item)
    {
        const bool parenthesised = opens(item, u"(");
        const bool opener = item.kind == NodeKind::group || item.kind == NodeKind::verb || item.kind == NodeKind::unknown;
        const bool star = opener && opens(item, u"(*");
        if (opener && (star || opens(item, u"(?<")))
            ++traits_.lookbehindOpeners;
        switch (item.kind) {
        case NodeKind::group:
            // \R reads as an atomic group but is written as an escape.
            traits_.lookaround = traits_.lookaround || (parenthesised && !plainGroup(item));
            break;
        case NodeKind::backReference:
            traits_.usesReference = true;
            traits_.lookaround = traits_.lookaround || parenthesised;
            break;
        case NodeKind::assertion:
            traits_.usesStartAnchor = traits_.usesStartAnchor || item.assertion == AssertionKind::searchStart;
            break;
        case NodeKind::verb:
        case NodeKind::optionSetting:
            traits_.lookaround = true;
            break;
        case NodeKind::ignored:
            traits_.lookaround = traits_.lookaround || parenthesised;
            break;
        case NodeKind::unknown:
            traits_.lookaround = traits_.lookaround || opens(item, u"(?") || star;
            traits_.usesReference = traits_.usesReference || opens(item, u"\\g") || opens(item, u"\\k");
            break;
        default:
            break;
        }
        traits_.usesVerb = traits_.usesVerb || star || item.kind == NodeKind::verb;
        for (const SyntaxNode& child : item.children)
            read(child);
    }

    PatternTraits traits()
    {
        traits_.lookaroundOrReference = traits_.lookaround || traits_.usesReference;
        return traits_;
    }

private:
    bool opens(const SyntaxNode& item, std::u16string_view text) const
    {
        return units_.substr(item.begin, item.end - item.begin).substr(0, text.size()) == text;
    }

    bool plainGroup(const SyntaxNode& item) const
    {
        return (item.group == GroupKind::capturing && item.name.empty()) ||
               (item.group == GroupKind::nonCapturing && !opens(item, u"(*"));
    }

    std::u16string_view units_;
    PatternTraits traits_;
};

}

PatternTraits patternTraits(const ParsedPattern& parsed, std::u16string_view units)
{
    TraitsReader reader(units);
    reader.read(parsed.root);
    return reader.traits();
}

}
