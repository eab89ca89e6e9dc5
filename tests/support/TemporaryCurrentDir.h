#pragma once
#include <QDir>
#include <QTemporaryDir>

// Runs a test in a fresh current directory, so no file the program writes lands in the build folder.
struct TemporaryCurrentDir {
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    TemporaryCurrentDir() { QDir::setCurrent(dir.path()); }
    ~TemporaryCurrentDir() { QDir::setCurrent(previous); }
};
