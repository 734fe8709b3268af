/*
 * Keeps the take list as a JSON object whose "takes" array holds one object per entry. Every
 * change runs through change(): it makes the folder, takes the QLockFile beside the list, reads,
 * lets the caller edit, writes back through a QSaveFile, and then lets the lock go. entryOf builds
 * an open take's entry from its descriptor.
 */
#include "audio/takelist.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>

namespace TakeList {

namespace {

// A missing list is empty; a damaged one too, with a debug line.
QList<Entry> read()
{
    QFile file(path());
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "The take list cannot be read:" << file.errorString();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // A parse failure or a non-object document leaves this undefined, and the array test below
    // catches that too.
    const QJsonValue takes = doc.object().value(QStringLiteral("takes"));
    if (error.error != QJsonParseError::NoError || !takes.isArray()) {
        qDebug().noquote() << "The take list" << file.fileName() << "is damaged; it is read as empty.";
        return {};
    }
    QList<Entry> entries;
    for (const QJsonValue &v : takes.toArray()) {
        const QJsonObject o = v.toObject();
        Entry e;
        bool deviceOk = false;
        bool inodeOk = false;
        e.path = o.value(QStringLiteral("path")).toString();
        e.device = o.value(QStringLiteral("device")).toString().toULongLong(&deviceOk);
        e.inode = o.value(QStringLiteral("inode")).toString().toULongLong(&inodeOk);
        e.pid = qint64(o.value(QStringLiteral("pid")).toDouble());
        e.born = o.value(QStringLiteral("born")).toString().toLongLong();
        // Entries passed over here are not written back by change(), so they leave the file for
        // good.
        if (e.path.isEmpty() || !deviceOk || !inodeOk) {
            qDebug().noquote() << "The take list" << file.fileName() << "holds a damaged entry; it is passed over.";
            continue;
        }
        entries << e;
    }
    return entries;
}

bool write(const QList<Entry> &entries, QString *why)
{
    QJsonArray takes;
    for (const Entry &e : entries) {
        QJsonObject o;
        o.insert(QStringLiteral("path"), e.path);
        // Decimal strings, since a JSON number is a double and cannot hold every 64-bit value
        // exactly.
        o.insert(QStringLiteral("device"), QString::number(e.device));
        o.insert(QStringLiteral("inode"), QString::number(e.inode));
        o.insert(QStringLiteral("pid"), double(e.pid));
        // Left out at 0; read() turns the missing field back into 0.
        if (e.born != 0)
            o.insert(QStringLiteral("born"), QString::number(e.born));
        takes.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("takes"), takes);
    // Only commit() puts the new file in place, so a failed write leaves the old list whole.
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 || !file.commit()) {
        *why = QCoreApplication::translate("Recorder", "it cannot be written: %1").arg(file.errorString());
        return false;
    }
    return true;
}

} // namespace

QString path()
{
    // The studio's own data folder, whatever program runs this code: the
    // application-local data location of the studio's organisation and
    // application names.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/lunabrek/qlv/takes.json");
}

qint64 birthTime(int fd)
{
    struct statx sx;
    // AT_EMPTY_PATH with an empty path asks about fd itself; the result is 0 when the mask lacks
    // STATX_BTIME.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return 0;
    // 2 s and 500 ns give 2000000500.
    return qint64(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
}

Entry entryOf(const QString &file, int fd)
{
    struct stat st;
    Entry e;
    // Absolute, since operator== compares paths and remove() must match what add() wrote.
    e.path = QFileInfo(file).absoluteFilePath();
    if (::fstat(fd, &st) == 0) {
        e.device = quint64(st.st_dev);
        e.inode = quint64(st.st_ino);
    }
    e.pid = QCoreApplication::applicationPid();
    e.born = birthTime(fd);
    return e;
}

bool change(const std::function<void(QList<Entry> &)> &edit, QString *why)
{
    QString reason;
    QString &out = why ? *why : reason;
    const QString folder = QFileInfo(path()).absolutePath();
    if (!QDir().mkpath(folder)) {
        out = QCoreApplication::translate("Recorder", "its folder %1 cannot be made").arg(folder);
        qDebug().noquote() << "The take list:" << out;
        return false;
    }
    // Held until destroyed on return, so read, edit and write form one step.
    QLockFile lock(path() + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs)) {
        // LockFailedError means another holder kept it past kLockWaitMs; any other error means no
        // lock file could be made.
        out = lock.error() == QLockFile::LockFailedError ? QCoreApplication::translate("Recorder", "another studio kept it locked")
                                                         : QCoreApplication::translate("Recorder", "its lock file cannot be made in %1").arg(folder);
        qDebug().noquote() << "The take list is left as it is:" << out;
        return false;
    }
    // An unreadable list is edited as empty, so a successful write replaces it.
    QList<Entry> entries = read();
    edit(entries);
    if (!write(entries, &out)) {
        qDebug().noquote() << "The take list:" << out;
        return false;
    }
    return true;
}

bool add(const Entry &entry, QString *why)
{
    // No duplicate check: an equal entry added twice is listed twice.
    return change([&](QList<Entry> &entries) { entries << entry; }, why);
}

bool remove(const Entry &entry)
{
    // removeAll drops every equal entry, whatever its born.
    return change([&](QList<Entry> &entries) { entries.removeAll(entry); });
}

} // namespace TakeList
