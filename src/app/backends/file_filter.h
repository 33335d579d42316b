#pragma once

#include <QString>
#include <QStringList>

// Turns "description|patterns|...||" into Qt name filters: each entry becomes
// "description (patterns)" with ';' between patterns turned into spaces and
// "*.*" into "*" (all files, also those without a dot). Shown with the
// dialog's filter details hidden, the user reads the description unchanged.
QStringList NameFiltersFrom(const QString& filter);
