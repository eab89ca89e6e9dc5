#pragma once
// Makes a device one this test may not open, as a serial adapter outside the user's groups is.
// Root opens everything, so under root the device is kept from others and the scope runs with
// the unprivileged "nobody" as its effective user; an ordinary user loses its own rights instead.
#include <QFileInfo>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

class NoPermissionScope {
public:
    // device: the link or device node; folders: those the unprivileged user must pass through.
    explicit NoPermissionScope(const QString &device, const QStringList &folders = {})
    {
        const QByteArray node = QFileInfo(device).canonicalFilePath().toLocal8Bit();
        const bool root = ::geteuid() == 0;
        ::chmod(node.constData(), root ? 0600 : 0000);
        if (!root)
            return;
        for (const QString &f : folders)
            ::chmod(f.toLocal8Bit().constData(), 0755);
        m_switched = ::seteuid(NobodyUid) == 0;
    }
    ~NoPermissionScope()
    {
        if (m_switched) [[maybe_unused]]
            int r = ::seteuid(0);
    }
    NoPermissionScope(const NoPermissionScope &) = delete;
    NoPermissionScope &operator=(const NoPermissionScope &) = delete;

private:
    static constexpr uid_t NobodyUid = 65534;
    bool m_switched = false;
};
