#pragma once
// The names of the communication log, the data collection file and the status history's
// export, built in the current directory from the user name and the start-up time.
#include <QString>

namespace RecordFileNames {

// The user name with every character that could lead out of the current directory or that
// a file name cannot hold ("/", "\", NUL, control characters) replaced by "_".
QString sanitizedUserName(const QString &userName);
// "KorvelLogFile_" + user + "_" + stamp + ".txt"
QString logFile(const QString &userName, const QString &timeStamp);
// "KorvelDataFile_" + user + "_" + stamp + ".txt"
QString dataFile(const QString &userName, const QString &timeStamp);
// "KorvelStatusHistory_" + user + "_" + stamp + ".csv", the status history's export
QString statusHistoryFile(const QString &userName, const QString &timeStamp);

} // namespace RecordFileNames
