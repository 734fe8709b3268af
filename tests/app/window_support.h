#pragma once
// Shared by the window tests and their helper process.

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QSettings>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QtEndian>
#include <QtMath>

#include <functional>

#include "settings/settingskeys.h"
#include "tests/support/waitfor.h"

namespace windowtest {

using testsupport::waitFor;

// Calls `answer` once with the first modal widget that opens while this
// lives, from whatever event loop runs then (nested ones included).
class WhenModal
{
public:
    explicit WhenModal(std::function<void(QWidget *)> answer) : m_answer(std::move(answer))
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                m_poll.stop();
                m_seen = true;
                m_answer(w);
            }
        });
        m_poll.start(10);
    }
    bool seen() const { return m_seen; }

private:
    std::function<void(QWidget *)> m_answer;
    QTimer m_poll;
    bool m_seen = false;
};

// A handle on the store the window opens.
inline QSettings &rawStore()
{
    static QSettings store(QString::fromLatin1(SettingsKeys::Organization),
                           QString::fromLatin1(SettingsKeys::Application));
    return store;
}

inline void clearStore()
{
    rawStore().sync();
    rawStore().clear();
    rawStore().sync();
}

// True when the icon shows the picture at `path`.
inline bool showsIcon(const QIcon &icon, const QString &path)
{
    const QImage expected = QIcon(path).pixmap(32, 32).toImage();
    return !expected.isNull() && icon.pixmap(32, 32).toImage() == expected;
}

// A mono 16-bit PCM WAV file holding a sine of `seconds` at `rate`, every
// header field written out.
// A mono 16-bit PCM file at `rate`, every header field written out.
inline bool writeMonoWav(const QString &path, const QVector<qint16> &s, int rate)
{
    QByteArray wav;
    auto u32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian<quint32>(v, b);
        wav.append(b, 4);
    };
    auto u16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian<quint16>(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF", 4);
    u32(quint32(36 + 2 * s.size()));
    wav.append("WAVEfmt ", 8);
    u32(16);
    u16(1);                  // PCM
    u16(1);                  // mono
    u32(quint32(rate));
    u32(quint32(rate * 2));  // byte rate
    u16(2);                  // block align
    u16(16);                 // bits
    wav.append("data", 4);
    u32(quint32(2 * s.size()));
    for (qint16 v : s)
        u16(quint16(v));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(wav) == wav.size();
}

inline bool writeToneWav(const QString &path, int rate, double seconds, double frequency = 440)
{
    const int n = int(rate * seconds);
    QVector<qint16> s(n);
    for (int i = 0; i < n; ++i)
        s[i] = qint16(12000 * qSin(2 * M_PI * frequency * i / rate));
    return writeMonoWav(path, s, rate);
}

} // namespace windowtest
