#include "play/backends/qt_media_tags.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMediaMetaData>
#include <QStandardPaths>
#include <QStringList>

namespace {

QString CoverFile(const QImage& cover, const QString& filePath)
{
    if (cover.isNull())
        return {};
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/parlando/covers");
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(filePath.toUtf8(), QCryptographicHash::Sha1).toHex());
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (QFileInfo::exists(path))
        return path;
    // Written beside and renamed: a reader never sees half a picture.
    const QString part = path + QStringLiteral(".part");
    if (!QDir().mkpath(folder) || !cover.save(part, "PNG") || !QDir().rename(part, path)) {
        QFile::remove(part);
        return {};
    }
    return path;
}

}  // namespace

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
    QImage cover = data.value(QMediaMetaData::CoverArtImage).value<QImage>();
    if (cover.isNull())
        cover = data.value(QMediaMetaData::ThumbnailImage).value<QImage>();
    tags.coverPath = CoverFile(cover, filePath).toStdString();
    return tags;
}
