/*
 * Converts through UTF-16 code units, viewing QChar and char16_t as each other; explicit lengths
 * carry a text past any zero character in it.
 */
#include "DisplayText.h"

#include "codepage/cp936.h"

namespace vcl {

QString displayText(const AnsiString& bytes)
{
    const std::u16string units = codepage::decode(bytes);
    return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
}

AnsiString ansiText(const QString& text)
{
    return codepage::encode(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                 static_cast<std::size_t>(text.size())));
}

}
