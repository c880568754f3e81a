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
 * took the bytes; zero stops the engine, and the call fails.
 * matched, when not NULL, is told of every match in text order: its offset and length in the text,
 * and how many bytes of output come before what the match gives (its replacement, or the piece
 * after it; pieces counted end to end). It may be told before the output before it is appended.
 * It returns nonzero to go on; zero stops the engine, and the call fails. */
typedef struct rgx_sink {
    void* context;
    rgx_bool (*append)(void* context, const char* data, int32_t size);
    rgx_bool (*matched)(void* context, int32_t offset, int32_t length, int64_t output);
} rgx_sink;

/* Why a pattern does not compile: the reasons a caller may word in its own language, and
 * RGX_REASON_OTHER for the rest, which the message names. */
#define RGX_REASON_OTHER                  0
#define RGX_REASON_MISSING_PARENTHESIS    1 /* a ( without its ) */
#define RGX_REASON_MISSING_BRACKET        2 /* a [ without its ] */
#define RGX_REASON_NOTHING_TO_REPEAT      3 /* a quantifier after nothing it can repeat */
#define RGX_REASON_RANGE_OUT_OF_ORDER     4 /* [z-a] */
#define RGX_REASON_QUANTIFIER_OUT_OF_ORDER 5 /* a{2,1} */
#define RGX_REASON_UNKNOWN_ESCAPE         6 /* a backslash before a letter that means nothing */
#define RGX_REASON_LOOKBEHIND_NOT_FIXED   7 /* a look-behind whose length varies */
#define RGX_REASON_DUPLICATE_NAME         8 /* two groups of one name */
#define RGX_REASON_UNKNOWN_GROUP          9 /* a back-reference to a group the pattern lacks */

typedef struct rgx_error {
    int32_t reason;     /* one of RGX_REASON_... */
    int32_t offset;     /* characters of the pattern before the place where the fault was found */
    char message[128];  /* the fault in English, zero-terminated */
} rgx_error;

/* Searches text from byte offset start; returns true and stores the match's distance from start and
 * its length when a match begins at or after start. */
rgx_bool rgx_search(const char* text, int32_t size, int32_t start, int32_t* position, int32_t* length,
                    const char* pattern, int32_t flags, int32_t options);

/* Tells matches->matched of every match that searches from the start on would list, in text
 * order (each search from the end of the match before, one whole character further after an empty
 * one), with 0 as its output offset; matches->append is not called. Returns true when every match
 * was told. */
rgx_bool rgx_find_all(const char* text, int32_t size, rgx_sink* matches, const char* pattern, int32_t flags,
                      int32_t options);

/* Writes the whole text with every match replaced to output; returns true when all of it was
 * written. */
rgx_bool rgx_replace(const char* text, int32_t size, rgx_sink* output, const char* pattern,
                     const char* replacement, int32_t flags, int32_t options);

/* Appends to pieces the texts between the matches that a search would list, empty ones included;
 * returns true when every piece was appended. */
rgx_bool rgx_split(const char* text, int32_t size, rgx_sink* pieces, const char* pattern, int32_t flags,
                   int32_t options);

/* Returns true and describes in error why pattern does not compile under flags; false when it
 * compiles, or when the flags or options are not this engine's. */
rgx_bool rgx_pattern_error(const char* pattern, int32_t flags, int32_t options, rgx_error* error);

/* Searches as rgx_search does; on a match stores, for each group g below count (0 the whole match),
 * its offset in the text at groups[2 g] and its length at groups[2 g + 1], offset -1 for a group
 * that took no part. Returns the pattern's groups plus one, or 0 when no match begins at or after
 * start. */
int32_t rgx_search_groups(const char* text, int32_t size, int32_t start, int32_t* groups, int32_t count,
                          const char* pattern, int32_t flags, int32_t options);

/* Returns the name of group g of pattern under flags, or NULL for a group without a name or a
 * pattern that does not compile; valid until the next call on this thread. */
const char* rgx_group_name(const char* pattern, int32_t flags, int32_t options, int32_t group);

/* Watching calls from another thread: a control is made by a caller, attached to the thread that
 * makes the calls, and cancelled or read from any thread. A control serves one command: its
 * progress never goes back. */
typedef struct rgx_control rgx_control;

/* Returns a new control, not cancelled and at progress 0, or NULL when memory is short. */
rgx_control* rgx_control_new(void);

/* Frees control, which no thread may be watched by any more. */
void rgx_control_free(rgx_control* control);

/* Lets control watch the calls this thread makes from now on; NULL: no control watches them. */
void rgx_watch(rgx_control* control);

/* Asks the calls watched by control to stop, from any thread: such a call gives up soon after, and
 * rgx_last_error() says "Cancelled". A cancelled control stays cancelled. */
void rgx_cancel(rgx_control* control);

/* Returns, from any thread, the farthest byte offset in the text that the calls watched by control
 * have scanned up to: it rises at every search of a find-all and along long ones, and is the text's
 * size once a replace, a split or the last search of a find-all has completed. */
int64_t rgx_progress(const rgx_control* control);

/* Returns why the last call on this thread gave up before its result was complete (a match limit,
 * memory), or NULL when it completed or failed only for no match or an unusable pattern. */
const char* rgx_last_error(void);

#ifdef __cplusplus
}
#endif

#endif
