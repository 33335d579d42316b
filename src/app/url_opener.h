#pragma once

#include <QString>

// Opens a web address with the system's default handler.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // Called on the window's thread; returns at once. Nothing is reported
    // when the address cannot be opened.
    virtual void OpenUrl(const QString& address) = 0;
};
