#include "play/backends/qt_media_tags.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMediaMetaData>
#include <QStandardPaths>
#include <QStringList>

#include <string>

#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "play/regular_file.h"

namespace {

// The picture a file carries (an ID3 APIC frame, a cover in an MP4 or a
// Matroska file), byte for byte, as libavformat finds it: Qt 6.4's FFmpeg
// backend does not hand it over.
QByteArray AttachedPicture(const QString& filePath)
{
    // Through a descriptor of a regular file: a pipe by that name could
    // hold the window's thread.
    const int fd = OpenRegularFile(QFile::encodeName(filePath).toStdString());
    if (fd < 0)
        return {};
    const std::string name = "file:/proc/self/fd/" + std::to_string(fd);
    QByteArray picture;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, name.c_str(), nullptr, nullptr) == 0) {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* stream = format->streams[i];
            if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0 && stream->attached_pic.size > 0) {
                picture = QByteArray(reinterpret_cast<const char*>(stream->attached_pic.data), stream->attached_pic.size);
                break;
            }
        }
        avformat_close_input(&format);
    }
    ::close(fd);
    return picture;
}

QString CoverOf(const QMediaMetaData& data, const QString& filePath)
{
    // Read once per file as it is now: the window asks for the tags often.
    static QString lastKey, lastCover;
    const QFileInfo info(filePath);
    const QString key = filePath + QLatin1Char('\n') + QString::number(info.size()) + QLatin1Char('\n') +
                        QString::number(info.lastModified().toMSecsSinceEpoch());
    if (key == lastKey)
        return lastCover;
    QByteArray picture = AttachedPicture(filePath);
    if (picture.isEmpty()) {
        // A later Qt gives the picture as an image.
        QImage cover = data.value(QMediaMetaData::CoverArtImage).value<QImage>();
        if (cover.isNull())
            cover = data.value(QMediaMetaData::ThumbnailImage).value<QImage>();
        QBuffer png(&picture);
        if (cover.isNull() || !png.open(QIODevice::WriteOnly) || !cover.save(&png, "PNG"))
            picture.clear();
    }
    lastKey = key;
    lastCover = CoverFile(picture);
    return lastCover;
}

}  // namespace

QString CoverFile(const QByteArray& picture)
{
    QBuffer buffer;
    buffer.setData(picture);
    const QByteArray type = QImageReader(&buffer).format();
    if (picture.isEmpty() || type.isEmpty())
        return {};
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/parlando/covers");
    const QString path = folder + QLatin1Char('/') +
                         QString::fromLatin1(QCryptographicHash::hash(picture, QCryptographicHash::Sha1).toHex()) +
                         QLatin1Char('.') + QString::fromLatin1(type);
    if (QFileInfo::exists(path))
        return path;
    // Written beside and renamed: a reader never sees half a picture.
    const QString part = path + QStringLiteral(".part");
    QFile file(part);
    const bool written = QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) &&
                         file.write(picture) == picture.size() && file.flush();
    file.close();
    if (!written || !QDir().rename(part, path)) {
        QFile::remove(part);
        return {};
    }
    return path;
}

MediaTags TagsOf(const QMediaMetaData& data, const QString& filePath)
{
    MediaTags tags;
    tags.title = data.stringValue(QMediaMetaData::Title).toStdString();
    tags.album = data.stringValue(QMediaMetaData::AlbumTitle).toStdString();
    QStringList artists = data.value(QMediaMetaData::ContributingArtist).toStringList();
    if (artists.isEmpty())
        artists = data.value(QMediaMetaData::AlbumArtist).toStringList();
    for (const QString& artist : artists)
        if (!artist.isEmpty())
            tags.artists.push_back(artist.toStdString());
    tags.coverPath = CoverOf(data, filePath).toStdString();
    return tags;
}
