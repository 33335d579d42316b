/*
 * Passes the address to QDesktopServices, parsed tolerantly so that small slips in it are
 * corrected.
 */
#include "app/backends/qt_url_opener.h"

#include <QDesktopServices>
#include <QUrl>

void QtUrlOpener::OpenUrl(const QString& address)
{
    QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}
