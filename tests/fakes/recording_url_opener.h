#pragma once

#include <QString>
#include <QStringList>

#include "app/url_opener.h"

// Keeps the addresses it was asked to open.
class RecordingUrlOpener final : public UrlOpener {
public:
    void OpenUrl(const QString& address) override { opened.append(address); }

    QStringList opened;
};
