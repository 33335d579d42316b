#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "encode/encode_outcome.h"

// The conversions the window started: the newest one, whose end the status
// timer shows, and for each WAV file the last one made of it, which
// "Ogg 바꾼 WAV는 지우기" asks before it deletes anything. Window thread only.
class ConversionLog {
public:
    // A job has started for the WAV file `wavPath` (as typed: relative names
    // count from the current folder) and will set `status`.
    void Started(const std::string& wavPath, std::shared_ptr<EncodeJobStatus> status);

    // How the newest job ended, once: empty while it runs and after it was taken.
    struct End {
        EncodeJobStatus::Outcome outcome;
        int error;      // see EncodeJobStatus::Error
        bool reported;  // the job showed its own message
        std::string wavPath;
        std::string leftFile;  // see EncodeJobStatus::LeftFile
    };
    std::optional<End> TakeEnd();

    // True when the last conversion of `wavPath` finished, its Ogg file is
    // there, and the WAV file is still the one that was converted.
    bool Converted(const std::string& wavPath) const;

private:
    // Which file it was: a new recording under the same name is another one.
    struct Identity {
        unsigned long long device = 0, inode = 0, size = 0;
        long long modifiedSeconds = 0, modifiedNanoseconds = 0;
        bool operator==(const Identity&) const = default;
    };
    struct Job {
        std::shared_ptr<EncodeJobStatus> status;
        std::optional<Identity> wav;
    };
    static std::string Key(const std::string& path);
    static std::optional<Identity> IdentityOf(const std::string& path);

    std::map<std::string, Job> m_Jobs;
    std::shared_ptr<EncodeJobStatus> m_Newest;
    std::string m_NewestPath;
};
