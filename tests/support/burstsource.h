#pragma once
// A sound source that hands its audio over in large pieces, as a network or
// virtual source can: a PulseAudio pipe source of this process alone on the
// current server, fed from a thread at real-time pace. Until the pattern
// starts, and after it ends, it is fed exact silence in 20 ms pieces, so the
// capture never stalls (an idle pipe source delivers nothing and its capture
// may then never finish). The pattern is a floor that is never 0 with a
// beep every kBeepEveryMs: every pattern sample kept can be counted, and the
// beeps show where the pieces were cut.

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QtEndian>
#include <QtMath>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace testsupport {

class BurstSource
{
public:
    static constexpr int kBeepEveryMs = 250;
    static constexpr int kBeepMs = 80;
    static constexpr double kBeepHz = 300;
    static constexpr int kFloor = 300;
    static constexpr int kBeepPeak = 8000;

    // A pipe source named `prefix`_<pid>_<n> reading `fifo` at `rate`.
    BurstSource(const QString &prefix, const QString &fifo, int rate)
        : m_name(QStringLiteral("%1_%2_%3").arg(prefix).arg(QCoreApplication::applicationPid()).arg(nextId()))
        , m_fifo(fifo)
        , m_rate(rate)
    {
        QProcess pactl;
        pactl.start("pactl", {"load-module", "module-pipe-source", "source_name=" + m_name, "file=" + fifo,
                              "format=s16le", "rate=" + QString::number(rate), "channels=1"});
        if (!pactl.waitForFinished(10000) || pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0)
            return;
        m_module = QString::fromLatin1(pactl.readAllStandardOutput()).trimmed();
        // The source keeps its pipe open for reading and writing: this never
        // blocks.
        m_pipe.setFileName(fifo);
        if (!m_pipe.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        m_feeding = true;
        m_feeder = std::thread([this] { feed(); });
    }

    ~BurstSource()
    {
        m_quit = true;
        if (m_feeder.joinable())
            m_feeder.join();
        m_pipe.close();
        if (!m_module.isEmpty())
            QProcess::execute("pactl", {"unload-module", m_module});
    }
    BurstSource(const BurstSource &) = delete;
    BurstSource &operator=(const BurstSource &) = delete;

    bool feeding() const { return m_feeding; }
    // The source's name: PULSE_SOURCE of a process that records from it.
    QString name() const { return m_name; }
    int rate() const { return m_rate; }

    // Feeds `seconds` of the pattern in pieces of `pieceSeconds`, each
    // written at once when its time comes, then silence again.
    void startPattern(double seconds, double pieceSeconds)
    {
        m_patternFrames = qint64(std::llround(seconds * m_rate));
        m_pieceFrames = qint64(std::llround(pieceSeconds * m_rate));
        m_start = true;
    }
    // All of the pattern has been written into the pipe.
    bool patternFed() const { return m_patternDone; }

    // Sample `i` of the pattern.
    static qint16 patternSample(qint64 i, int rate)
    {
        const qint64 every = qint64(rate) * kBeepEveryMs / 1000;
        const qint64 inBeep = i % every;
        int v = kFloor;
        if (inBeep < qint64(rate) * kBeepMs / 1000)
            v += int(std::lround(kBeepPeak * std::sin(2 * M_PI * kBeepHz * double(inBeep) / rate)));
        return qint16(v == 0 ? 1 : v);
    }

    // What a recording of the pattern holds: the samples that are not exact
    // silence, and where each beep begins (in samples from the first
    // pattern sample kept).
    struct Kept {
        qint64 frames = 0;
        // Every sample kept is the pattern's next one: nothing lost between.
        bool whole = true;
        std::vector<qint64> beepStarts;
        // The shortest and longest distance between two beeps, in samples.
        qint64 shortestGap() const { return gap(false); }
        qint64 longestGap() const { return gap(true); }

    private:
        qint64 gap(bool longest) const
        {
            qint64 g = beepStarts.size() < 2 ? 0 : (longest ? 0 : std::numeric_limits<qint64>::max());
            for (size_t i = 1; i < beepStarts.size(); ++i) {
                const qint64 d = beepStarts[i] - beepStarts[i - 1];
                g = longest ? std::max(g, d) : std::min(g, d);
            }
            return g;
        }
    };

    static Kept kept(const qint16 *samples, qint64 count, int rate)
    {
        Kept k;
        const qint64 quiet = qint64(rate) * (kBeepEveryMs - kBeepMs) / 2000; // half the space between beeps
        qint64 sinceLoud = quiet;
        qint64 first = -1;
        for (qint64 i = 0; i < count; ++i) {
            if (samples[i] == 0)
                continue;
            if (first < 0)
                first = i;
            k.whole = k.whole && samples[i] == patternSample(k.frames, rate);
            ++k.frames;
            if (std::abs(int(samples[i]) - kFloor) > kBeepPeak / 4) {
                if (sinceLoud >= quiet)
                    k.beepStarts.push_back(i - first);
                sinceLoud = 0;
            } else {
                ++sinceLoud;
            }
        }
        return k;
    }

private:
    static int nextId()
    {
        static std::atomic<int> n{0};
        return n++;
    }

    void write(const QByteArray &bytes)
    {
        // A piece longer than the pipe holds blocks until the source reads.
        qint64 done = 0;
        while (done < bytes.size() && !m_quit) {
            const qint64 n = m_pipe.write(bytes.constData() + done, bytes.size() - done);
            if (n <= 0)
                return;
            done += n;
        }
    }

    void feed()
    {
        using Clock = std::chrono::steady_clock;
        const qint64 silenceFrames = m_rate / 50; // 20 ms
        const QByteArray silence(int(silenceFrames * 2), '\0');
        auto due = Clock::now();
        qint64 patternAt = -1; // next pattern sample to write, or -1
        while (!m_quit) {
            std::this_thread::sleep_until(due);
            if (patternAt < 0 && m_start && !m_patternDone)
                patternAt = 0;
            if (patternAt >= 0) {
                const qint64 n = std::min(m_pieceFrames.load(), m_patternFrames - patternAt);
                QByteArray piece(int(n * 2), '\0');
                for (qint64 i = 0; i < n; ++i)
                    qToLittleEndian<qint16>(patternSample(patternAt + i, m_rate), piece.data() + 2 * i);
                write(piece);
                patternAt += n;
                due += std::chrono::microseconds(n * 1000000 / m_rate);
                if (patternAt >= m_patternFrames) {
                    patternAt = -1;
                    m_patternDone = true;
                }
            } else {
                write(silence);
                due += std::chrono::microseconds(silenceFrames * 1000000 / m_rate);
            }
            // Far behind (a stalled machine): the pace starts again from now.
            if (Clock::now() - due > std::chrono::seconds(1))
                due = Clock::now();
        }
    }

    QString m_name;
    QString m_fifo;
    int m_rate;
    QString m_module;
    QFile m_pipe;
    bool m_feeding = false;
    std::thread m_feeder;
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_start{false};
    std::atomic<bool> m_patternDone{false};
    std::atomic<qint64> m_pieceFrames{1};
    qint64 m_patternFrames = 0;
};

} // namespace testsupport
