#pragma once

#include <vorbis/codec.h>

struct EncodeJobRequest;

// Initialises `comments` and adds the request's non-empty tag texts in the
// order genre, title, date, ENCODED_BY. `codeset` names the texts' code page;
// null means the local one.
void BuildComments(vorbis_comment* comments, const EncodeJobRequest& texts,
                   const char* codeset = nullptr);

// Adds one tag, converted to UTF-8. A text that cannot be converted is left
// out with a console line.
void AddComment(vorbis_comment* comments, const char* name, const char* text,
                const char* codeset = nullptr);
