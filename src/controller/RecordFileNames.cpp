#include "controller/RecordFileNames.h"

namespace RecordFileNames {

QString sanitizedUserName(const QString &userName)
{
    QString name = userName;
    for (QChar &c : name) {
        // "\" is no separator here, but the same file name must stay in this folder on
        // every system the files are copied to.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('_');
    }
    return name;
}

static QString build(const char *prefix, const QString &userName, const QString &timeStamp,
                     const char *extension = ".txt")
{
    return QLatin1String(prefix) + sanitizedUserName(userName) + QLatin1Char('_') + timeStamp +
           QLatin1String(extension);
}

QString logFile(const QString &userName, const QString &timeStamp)
{
    return build("KorvelLogFile_", userName, timeStamp);
}

QString dataFile(const QString &userName, const QString &timeStamp)
{
    return build("KorvelDataFile_", userName, timeStamp);
}

QString statusHistoryFile(const QString &userName, const QString &timeStamp)
{
    return build("KorvelStatusHistory_", userName, timeStamp, ".csv");
}

} // namespace RecordFileNames
