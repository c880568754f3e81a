// Writes the double-byte table of code page 936 as C++ source, taken from ICU's
// "windows-936-2000" converter. Run at build time; the program itself never loads ICU.
#include <unicode/ucnv.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_cp936_table OUTPUT.cpp\n");
        return 2;
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("windows-936-2000", &status);
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "make_cp936_table: %s\n", u_errorName(status));
        return 1;
    }
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);

    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Generated from ICU's windows-936-2000 converter. Do not edit.\n"
                      "#include \"codepage/cp936.h\"\n\n"
                      "namespace codepage::detail {\n"
                      "const char16_t pairTable[pairTableSize] = {\n");
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            UChar unit = 0;
            if (trail != 0x7F) {
                const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                UChar units[4];
                status = U_ZERO_ERROR;
                ucnv_reset(converter);
                const int32_t count = ucnv_toUChars(converter, units, 4, bytes, 2, &status);
                if (U_SUCCESS(status) && count == 1)
                    unit = units[0];
            }
            std::fprintf(out, "0x%04X,%s", unit, trail % 16 == 15 ? "\n" : "");
        }
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "};\n}\n");
    ucnv_close(converter);
    return std::fclose(out) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
