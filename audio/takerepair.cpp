// Repaired: the end of a take whose studio went before it could finish
// the file (killed, or the power went). See take.h.
#include "audio/take.h"

#include "audio/takefilelock.h"
#include "audio/takelist.h"
#include "audio/wavfile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QList<Take::Repaired> Take::repairUnfinished()
{
    QList<Repaired> repaired;
    TakeList::change([&](QList<TakeList::Entry> &entries) {
        QList<TakeList::Entry> kept;
        for (const TakeList::Entry &e : entries) {
            const QByteArray native = QFile::encodeName(e.path);
            const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
            if (fd < 0) {
                // Gone: nothing to repair. Unreachable for now (a folder
                // not mounted): asked again next time.
                if (errno != ENOENT)
                    kept << e;
                continue;
            }
            struct stat st;
            const qint64 born = TakeList::birthTime(fd);
            if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || quint64(st.st_dev) != e.device
                || quint64(st.st_ino) != e.inode || (e.born != 0 && born != 0 && born != e.born)) {
                // Another file has taken the name: it is not this take.
                ::close(fd);
                continue;
            }
            if (lockWholeFile(fd) != FileLock::Taken) {
                // Its studio still records (or the lock cannot be judged).
                ::close(fd);
                kept << e;
                continue;
            }
            struct stat now;
            const WavSizes w = readWavSizes(e.path);
            if (::stat(native.constData(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev
                && w.hasData() && !w.complete()) {
                WavSizes after;
                if (patchWavSizes(e.path, &after) && after.complete())
                    repaired << Repaired{e.path, recordedSeconds(e.path)};
            }
            ::close(fd);
        }
        entries = kept;
    });
    return repaired;
}
