#pragma once

#include <string>

class Playlist;
class Prompt;
class QuestionPrompt;

// At start-up: the recordings a crash, a kill or a power loss left beside
// `recordPath` (see FindKeptRecordings) are named in one question. Yes gives
// each back whole (RecoverRecording) and lists it in the playlist, so that it
// can be heard at once; a failure is named in a message. No leaves them as
// they are, to be offered again at the next start. Nothing found: nothing
// is asked. File names are in the code page `codeset`.
void OfferKeptRecordings(const std::string& recordPath, const std::string& codeset, QuestionPrompt& question,
                         Prompt& prompt, Playlist& playlist);
