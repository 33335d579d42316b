#pragma once

#include <cstdio>
#include <string>

// An Ogg file being written. The stream goes to a temporary file beside the
// target, which takes the target's name only once the stream is complete:
// a failed or interrupted conversion leaves an earlier file of that name as
// it was, and no half-written file behind.
class PendingOutput {
public:
    enum class CommitResult { Done, Failed, TargetExists };

    PendingOutput() = default;
    ~PendingOutput();  // discards what was not committed
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // Makes the temporary file for `target`. False, with errno set, when the
    // target could not be written (a folder, a read-only file) or no file can
    // be made beside it. A symbolic link is followed: the file it names is
    // the one replaced, as writing through the link would. First removes the
    // temporary files of the target that conversions killed before their end
    // left behind (older than this process, and no longer held by anyone).
    bool Open(const std::string& target);
    std::FILE* Stream() const { return m_Stream; }

    // Writes the stream through to the disk and renames it over the target;
    // with `keepExisting`, a target that exists by now is kept (TargetExists)
    // and the temporary file removed. Failed sets errno; the temporary file
    // is removed then too.
    CommitResult Commit(bool keepExisting);

    // Closes and removes the temporary file. A folder that no longer lets
    // it be removed (made read-only meanwhile) keeps it: it is emptied then,
    // so that no half-written stream stays and its space comes back, and
    // LeftBehind() names it. The next Open of the same target removes it
    // once the folder can be written.
    void Discard();

    // The temporary file that Discard could not remove (empty: none), why,
    // and whether it could be emptied (not on a read-only disk).
    const std::string& LeftBehind() const { return m_LeftBehind; }
    int LeftBehindError() const { return m_LeftBehindError; }
    bool LeftBehindEmpty() const { return m_LeftBehindEmpty; }

private:
    std::FILE* m_Stream = nullptr;
    std::string m_Target;
    std::string m_TempPath;
    std::string m_LeftBehind;
    int m_LeftBehindError = 0;
    bool m_LeftBehindEmpty = false;
};

// Removes the temporary file of every output not yet committed, and makes
// later Open and Commit calls fail: for a process about to end (a signal,
// the window closing mid-conversion) that must leave no partial file. Safe
// to call from any thread while jobs run; also runs at normal exit.
void AbandonPendingOutputs();
