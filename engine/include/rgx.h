/* rgx.h: the pattern engine behind Sifmark, a C interface over code-page-936 byte texts.
 *
 * Every call takes the text as a pointer to its first byte and its length in bytes (never a null
 * pointer: an empty text is a pointer to a zero byte and length 0), patterns and replacements as
 * zero-terminated byte strings, and ends with the caller's flags and the options word.
 * Offsets and lengths count bytes. A call is synchronous, keeps nothing it was handed, and never
 * throws.
 *
 * Searching every match, as a caller loops:
 *
 *     int32_t start = 0, position, length;
 *     while (start <= size && rgx_search(text, size, start, &position, &length, pattern, 0, RGX_DIALECT)) {
 *         int32_t offset = start + position;              // the match is text[offset, offset + length)
 *         start = offset + length;
 *         if (length == 0) start = <one character after offset>; // CR LF is one character
 *     }
 *     if (rgx_last_error()) ...                            // the engine gave up: not a complete result
 */
#ifndef RGX_H
#define RGX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A one-byte Boolean: zero is false, anything else true. */
typedef unsigned char rgx_bool;

/* Flags, the caller's option word. A bit not listed here makes the call fail. */
#define RGX_IGNORECASE 0x0001 /* letters match without regard to case */
#define RGX_DOTALL     0x0002 /* . matches line breaks too */
#define RGX_EXTENDED   0x0004 /* white space and # comments in the pattern are ignored */

/* The options word: each bit names one property of the dialect. This engine speaks exactly
 * RGX_DIALECT; any other options word makes the call fail. */
#define RGX_OPT_MULTILINE     0x0001 /* ^ and $ match at every line start and end */
#define RGX_OPT_ANYCRLF       0x0002 /* CR, LF and CR LF each end a line */
#define RGX_OPT_ESCAPES       0x0004 /* \uhhhh and \xhh name characters by code point */
#define RGX_OPT_CP936         0x0100 /* texts, patterns and replacements are code page 936 bytes */
#define RGX_OPT_ASCII_CLASSES 0x4000 /* \d \w \s and \b know ASCII characters only */
#define RGX_DIALECT                                                                            \
    (RGX_OPT_MULTILINE | RGX_OPT_ANYCRLF | RGX_OPT_ESCAPES | RGX_OPT_CP936 | RGX_OPT_ASCII_CLASSES)

/* Where replace and split deliver their output: append is called with the next stretch of the
 * output text (replace) or with one whole piece (split), in text order. It returns nonzero when it
 * took the bytes; zero stops the engine, and the call fails. */
typedef struct rgx_sink {
    void* context;
    rgx_bool (*append)(void* context, const char* data, int32_t size);
} rgx_sink;

/* Searches text from byte offset start; returns true and stores the match's distance from start and
 * its length when a match begins at or after start. */
rgx_bool rgx_search(const char* text, int32_t size, int32_t start, int32_t* position, int32_t* length,
                    const char* pattern, int32_t flags, int32_t options);

/* Writes the whole text with every match replaced to output; returns true when all of it was
 * written. */
rgx_bool rgx_replace(const char* text, int32_t size, rgx_sink* output, const char* pattern,
                     const char* replacement, int32_t flags, int32_t options);

/* Appends to pieces the texts between the matches that a search would list, empty ones included;
 * returns true when every piece was appended. */
rgx_bool rgx_split(const char* text, int32_t size, rgx_sink* pieces, const char* pattern, int32_t flags,
                   int32_t options);

/* Returns why the last call on this thread gave up before its result was complete (a match limit,
 * memory), or NULL when it completed or failed only for no match or an unusable pattern. */
const char* rgx_last_error(void);

#ifdef __cplusplus
}
#endif

#endif
