#pragma once

#include <QByteArray>
#include <QString>

// Writes `picture` (the bytes of an image file) to the user's cache folder
// (parlando/covers/, named after its content) and returns its path; empty
// if it is no picture or cannot be written.
QString CoverFile(const QByteArray& picture);
