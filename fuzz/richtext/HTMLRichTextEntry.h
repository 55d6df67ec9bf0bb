#pragma once

#include <cstddef>
#include <cstdint>

// Reads arbitrary bytes as an HTML text into rich text and lays it out,
// then checks what must hold whatever the input: runs cover the text in
// order, every attachment is one object-replacement character, anchors lie
// within the text, and the layout has finite, bounded geometry. Aborts
// when it does not.
int fuzzHTMLRichText(const uint8_t* data, size_t size);
