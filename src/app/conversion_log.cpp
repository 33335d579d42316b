/*
 * Remembers, for each WAV file, the status of the last conversion started on it, keyed by its
 * absolute normalized path. It also keeps the newest job, whose end TakeEnd hands out once.
 * Converted trusts a finished job only while two things hold: the WAV's device, inode, size and
 * modification time still match what stat gave at Started, and a regular file stands at
 * OggPathFor's path.
 */
#include "app/conversion_log.h"

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

#include "encode/encode_job.h"

std::string ConversionLog::Key(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // Normalizing is lexical, and links are not resolved. With current folder /home/u, both
    // rec/../a.wav and a.wav give the key /home/u/a.wav. On an error the path is kept as given.
    return error ? path : absolute.lexically_normal().string();
}

std::optional<ConversionLog::Identity> ConversionLog::IdentityOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return Identity{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                    static_cast<unsigned long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                    static_cast<long long>(st.st_mtim.tv_nsec)};
}

void ConversionLog::Started(const std::string& wavPath, std::shared_ptr<EncodeJobStatus> status)
{
    m_Jobs[Key(wavPath)] = Job{status, IdentityOf(wavPath)};
    m_Newest = std::move(status);
    m_NewestPath = wavPath;
}

std::optional<ConversionLog::End> ConversionLog::TakeEnd()
{
    if (!m_Newest)
        return std::nullopt;
    const EncodeJobStatus::Outcome outcome = m_Newest->Result();
    if (outcome == EncodeJobStatus::Outcome::Running)
        return std::nullopt;
    End end{outcome, m_Newest->Error(), m_Newest->Reported(), m_NewestPath, m_Newest->LeftFile()};
    m_Newest.reset();
    return end;
}

bool ConversionLog::Converted(const std::string& wavPath) const
{
    const auto job = m_Jobs.find(Key(wavPath));
    if (job == m_Jobs.end() || job->second.status->Result() != EncodeJobStatus::Outcome::Finished)
        return false;
    struct stat ogg {};
    if (::stat(OggPathFor(wavPath).c_str(), &ogg) != 0 || !S_ISREG(ogg.st_mode))
        return false;
    const std::optional<Identity> now = IdentityOf(wavPath);
    // A WAV that could not be stat'ed when its job started has no identity, and so never counts as
    // converted.
    return now && job->second.wav && *now == *job->second.wav;
}
