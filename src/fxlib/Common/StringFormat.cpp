#include "Common/StringFormat.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <locale.h>

namespace {

// Switches the calling thread to the C locale for the lifetime of the object.
class CLocaleScope {
public:
    CLocaleScope()
    {
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (cLocale != static_cast<locale_t>(nullptr))
            previous_ = uselocale(cLocale);
    }
    ~CLocaleScope()
    {
        if (previous_ != static_cast<locale_t>(nullptr))
            uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

} // namespace

std::wstring wstringWithFormat(const wchar_t* format, ...)
{
    CLocaleScope cLocale;
    // vswprintf gives -1 instead of a truncated text when the result does
    // not fit, so format into a growing stream and cut the text afterwards.
    wchar_t* text = nullptr;
    size_t length = 0;
    FILE* stream = open_wmemstream(&text, &length);
    if (stream == nullptr)
        return {};
    va_list args;
    va_start(args, format);
    vfwprintf(stream, format, args);
    va_end(args);
    fclose(stream);
    std::wstring result(text, length < static_cast<size_t>(kMaxFormattedLength) ? length : kMaxFormattedLength);
    free(text);
    return result;
}

std::string stringWithFormat(const char* format, ...)
{
    CLocaleScope cLocale;
    char buffer[2048] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, 2047, format, args);
    va_end(args);
    return std::string(buffer);
}

std::wstring signedDecibelText(float gainDb)
{
    if (gainDb >= 10.0f)
        return wstringWithFormat(L"+%1.1fdB", gainDb);
    if (gainDb >= 0.0f)
        return wstringWithFormat(L"+%1.2fdB", gainDb);
    if (gainDb > -10.0f)
        return wstringWithFormat(L"%1.2fdB", gainDb);
    return wstringWithFormat(L"%1.1fdB", gainDb);
}
