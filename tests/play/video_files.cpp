/*
 * Builds media fixture files for playback tests by running the ffmpeg command-line tool and by
 * byte-patching its output. Each public method returns a path under m_Dir, or an empty string when
 * creation fails. Generate and FlashAt5sAvi reuse a file that already exists instead of running
 * ffmpeg again. RedAvi is the base for the Hangul-named copy, the decoder-less patches and the
 * truncated file, so once red.avi exists those methods reuse it.
 */
#include "play/video_files.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <sys/stat.h>

namespace {

QByteArray ReadAll(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    // A file that cannot be opened yields an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const std::string& path, const QByteArray& bytes)
{
    QFile file(QString::fromStdString(path));
    // Truncate drops old content; the result is true only if every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Offset of the data of the 'strf' chunk of the AVI stream whose 'strh'
// names `type` ("auds", "vids"), and of that 'strh' data; -1 when missing.
qsizetype StreamFormat(const QByteArray& avi, const char* type, qsizetype& header)
{
    qsizetype at = 0;
    while ((at = avi.indexOf("strh", at)) >= 0) {
        // The stream type is the first four bytes of the 'strh' data, after the 4-byte id and
        // 4-byte size, hence at + 8.
        if (avi.mid(at + 8, 4) == type) {
            header = at + 8;
            // Searches forward from this 'strh', taking the next 'strf' as the format of the same
            // stream.
            const qsizetype format = avi.indexOf("strf", at);
            return format < 0 ? -1 : format + 8;
        }
        // Skips past this match so a non-matching 'strh' does not stop the search.
        at += 4;
    }
    return -1;
}

}  // namespace

bool RunFfmpeg(const QStringList& arguments)
{
    QProcess ffmpeg;
    // ffmpeg's error output goes to the test's own stderr, so its messages show up in test logs.
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                             QStringLiteral("-nostdin"), QStringLiteral("-y")} +
                     arguments);
    // False on a 120000 ms (two minute) timeout, a crash or a nonzero exit code.
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

VideoFiles::VideoFiles() = default;

std::string VideoFiles::PathOf(const char* name) const
{
    // Names go through UTF-8, so non-ASCII names such as the Hangul one stay intact.
    return m_Dir.filePath(QString::fromUtf8(name)).toStdString();
}

std::string VideoFiles::Generate(const char* name, const char* picture, const char* videoCodec,
                             const char* audioCodec, double seconds)
{
    const std::string path = PathOf(name);
    // An existing file is returned as it is, without checking its content.
    if (QFile::exists(QString::fromStdString(path)))
        return path;
    const QString duration = QString::number(seconds);
    QStringList arguments;
    // A null picture adds no video input, so the file has only sound, as in AudioOnlyMpg.
    if (picture) {
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("%1:r=25:d=%2").arg(QString::fromUtf8(picture), duration);
    }
    arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
              << QStringLiteral("sine=frequency=1000:sample_rate=44100:duration=%1").arg(duration);
    if (videoCodec)
        arguments << QStringLiteral("-c:v") << QString::fromUtf8(videoCodec) << QStringLiteral("-q:v")
                  << QStringLiteral("3");
    arguments << QStringLiteral("-c:a") << QString::fromUtf8(audioCodec) << QString::fromStdString(path);
    return RunFfmpeg(arguments) ? path : std::string();
}

std::string VideoFiles::RedAvi()
{
    return Generate("red.avi", "color=c=red:s=320x240", "mpeg4", "pcm_s16le", 3);
}

std::string VideoFiles::FlashAt5sAvi()
{
    const std::string path = PathOf("flash.avi");
    if (QFile::exists(QString::fromStdString(path)))
        return path;
    // Black for 8 s at 25 fps, then white from t=5, with sound muted until t=5. Both picture and
    // sound therefore change at 5 s. -g 25 puts a keyframe every 25 frames, one each second.
    const bool made = RunFfmpeg(
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("color=c=black:s=320x240:r=25:d=8,"
                        "drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='gte(t,5)'"),
         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=1000:sample_rate=44100:duration=8,volume=volume=0:enable='lt(t,5)'"),
         QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"), QStringLiteral("3"),
         QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
         QString::fromStdString(path)});
    return made ? path : std::string();
}

std::string VideoFiles::RedAviWithHangulName()
{
    const std::string path = PathOf("빨간 화면 #1.avi");
    const std::string red = RedAvi();
    // Copies only when the target is missing; if RedAvi failed, the copy from an empty path fails.
    const bool copied = QFile::exists(QString::fromStdString(path)) ||
                        QFile::copy(QString::fromStdString(red), QString::fromStdString(path));
    return copied ? path : std::string();
}

std::string VideoFiles::BlueMpg()
{
    return Generate("blue.mpg", "color=c=blue:s=320x240", "mpeg1video", "mp2", 3);
}

std::string VideoFiles::TestsrcWmv()
{
    return Generate("testsrc.wmv", "testsrc=s=320x240", "wmv2", "wmav2", 6);
}

std::string VideoFiles::AudioOnlyMpg()
{
    return Generate("audio-only.mpg", nullptr, nullptr, "mp2", 3);
}

std::string VideoFiles::Patched(const char* name, const char* streamType, int formatOffset,
                                const QByteArray& bytes, bool handlerToo)
{
    // If RedAvi fails, the array is empty, StreamFormat returns -1 and an empty path comes back.
    QByteArray avi = ReadAll(RedAvi());
    qsizetype header = -1;
    const qsizetype format = StreamFormat(avi, streamType, header);
    if (format < 0)
        return {};
    // Replacing with the same length keeps every chunk size valid. For "vids", offset 16 skips
    // biSize, biWidth and biHeight (4 bytes each) plus biPlanes and biBitCount (2 each).
    avi.replace(format + formatOffset, bytes.size(), bytes);
    if (handlerToo)  // AVISTREAMHEADER.fccHandler
        avi.replace(header + 4, bytes.size(), bytes);
    const std::string path = PathOf(name);
    return WriteAll(path, avi) ? path : std::string();
}

std::string VideoFiles::RedAviWithoutAudioDecoder()
{
    // WAVEFORMATEX.wFormatTag, the first field of the sound's format.
    return Patched("no-audio-decoder.avi", "auds", 0, QByteArray("\x77\x77"), false);
}

std::string VideoFiles::RedAviWithoutVideoDecoder()
{
    // BITMAPINFOHEADER.biCompression.
    return Patched("no-video-decoder.avi", "vids", 16, QByteArray("QQQQ"), true);
}

std::string VideoFiles::TruncatedAvi()
{
    const std::string path = PathOf("truncated.avi");
    // Keeps only the first 2000 bytes, cutting the file off partway.
    return WriteAll(path, ReadAll(RedAvi()).left(2000)) ? path : std::string();
}

std::string VideoFiles::EmptyAvi()
{
    const std::string path = PathOf("empty.avi");
    return WriteAll(path, QByteArray()) ? path : std::string();
}

std::string VideoFiles::MissingAvi()
{
    // Only the path is built; nothing creates the file.
    return PathOf("missing.avi");
}

std::string VideoFiles::FifoAvi()
{
    const std::string path = PathOf("fifo.avi");
    // Mode 0600 gives read and write to the owner only; opening the pipe for reading blocks until
    // a writer appears.
    return mkfifo(path.c_str(), 0600) == 0 ? path : std::string();
}

std::string VideoFiles::ReferenceFrame(const std::string& video, double seconds, int width, int height)
{
    // The fixed name means each call overwrites the previous reference frame.
    const std::string path = PathOf("reference.png");
    // Putting -ss before -i seeks the input before decoding.
    const bool made = RunFfmpeg(QStringList{QStringLiteral("-ss"), QString::number(seconds), QStringLiteral("-i"),
                                            QString::fromStdString(video), QStringLiteral("-frames:v"),
                                            QStringLiteral("1"), QStringLiteral("-vf"),
                                            QStringLiteral("scale=%1:%2").arg(width).arg(height),
                                            QString::fromStdString(path)});
    return made ? path : std::string();
}
