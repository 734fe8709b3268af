#pragma once
// An empty folder this process cannot write into while this lives: for
// root, which passes every permission check, a read-only file system of
// 64 KiB mounted there (so it also has little free space); for anyone
// else, a folder without write permission. ready() is false where neither
// can be made (root without the right to mount).

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <unistd.h>

class UnwritableFolder
{
public:
    UnwritableFolder()
    {
        if (!m_dir.isValid())
            return;
        if (::geteuid() == 0) {
            m_mounted = QProcess::execute("mount", {"-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", m_dir.path()}) == 0;
            m_ready = m_mounted;
        } else {
            m_ready = QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        }
    }
    ~UnwritableFolder()
    {
        if (m_mounted && QProcess::execute("umount", {m_dir.path()}) != 0)
            QProcess::execute("umount", {"-l", m_dir.path()});
        else if (!m_mounted)
            QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    UnwritableFolder(const UnwritableFolder &) = delete;
    UnwritableFolder &operator=(const UnwritableFolder &) = delete;

    bool ready() const { return m_ready; }
    // A read-only mount (root), or a folder without permission.
    bool readOnlyMount() const { return m_mounted; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    bool m_ready = false;
    bool m_mounted = false;
};
