/*
 * Splits the '|'-separated filter into description and pattern pairs for QFileDialog.
 */
#include "app/backends/file_filter.h"

QStringList NameFiltersFrom(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    // "Ogg|*.ogg|All|*.*||" splits into six parts: the pairs at 0 and 2 give "Ogg (*.ogg)" and
    // "All (*)", and the empty part at 4 ends the loop.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        if (description.isEmpty())
            break;  // the closing "||"
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        result.append(description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return result;
}
