#pragma once

#include <QString>

#include "play/media_tags.h"

class QByteArray;
class QMediaMetaData;

// The tags Qt Multimedia read from the file at `filePath`; its cover
// picture, if any, is written once, as the file holds it, to the user's
// cache folder (parlando/covers/, named after the picture's content).
MediaTags TagsOf(const QMediaMetaData& data, const QString& filePath);

// Writes `picture` (the bytes of an image file) to the cache, named after
// its content, and returns its path; empty if it is no picture or cannot be
// written.
QString CoverFile(const QByteArray& picture);
