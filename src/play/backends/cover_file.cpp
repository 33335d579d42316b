/*
 * Stores an embedded cover picture as a cache file so it can be referenced by path. The file name
 * is the SHA-1 hex digest of the bytes plus the format that QImageReader detects, so identical
 * pictures share one file. A file that already exists is reused without being written again.
 */
#include "play/backends/cover_file.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>

QString CoverFile(const QByteArray& picture)
{
    QBuffer buffer;
    buffer.setData(picture);
    // Empty bytes or an unrecognized format give an empty path. A JPEG, for example, is detected
    // as "jpeg" and is named <digest>.jpeg.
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
    // A failed write or rename removes the .part file and returns an empty path.
    if (!written || !QDir().rename(part, path)) {
        QFile::remove(part);
        return {};
    }
    return path;
}
