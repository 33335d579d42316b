#pragma once

#include "app/url_opener.h"

// QDesktopServices: the desktop's default browser for web addresses.
class QtUrlOpener : public UrlOpener {
public:
    void OpenUrl(const QString& address) override;
};
