/*
 * Fills a vorbis_comment with the request's tag texts. Each text is converted to UTF-8 from the
 * given code set before libvorbis receives it.
 */
#include "encode/comments.h"

#include <cstdio>
#include <cstdlib>

#include "encode/console.h"
#include "encode/encode_job.h"
#include "encode/text_convert.h"

void AddComment(vorbis_comment* comments, const char* name, const char* text, const char* codeset)
{
    char* utf8 = ToUtf8(text, codeset);
    if (!utf8) {
        ConsoleWarning("Couldn't convert comment to UTF-8, cannot add\n");
        return;
    }
    vorbis_comment_add_tag(comments, name, utf8);
    std::free(utf8);
}

void BuildComments(vorbis_comment* comments, const EncodeJobRequest& texts, const char* codeset)
{
    vorbis_comment_init(comments);
    // The entries refer to the request's strings instead of copying them; the array lives only for
    // the loop below.
    const struct {
        const char* name;
        const std::string& text;
    } tags[] = {
        {"genre", texts.genre},
        {"title", texts.title},
        {"date", texts.date},
        {"ENCODED_BY", texts.encodedBy},
    };
    for (const auto& tag : tags)
        if (!tag.text.empty())
            AddComment(comments, tag.name, tag.text.c_str(), codeset);
}
