/*
 * Hands each libFuzzer input straight to fuzzHTMLRichText.
 */
#include "fuzz/richtext/HTMLRichTextEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzHTMLRichText(data, size);
}
