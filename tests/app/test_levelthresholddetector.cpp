// The level detector fed by a fake source: what it measures, what it leaves
// out, when it stops, and what an accepted result does to the dials.
#include "app/calibrationsource.h"
#include "app/controlwidget.h"
#include "app/levelthresholddetector.h"
#include "engine/vectors.h"
#include "engine/windows.h"
#include "chain_support.h"
#include "tests/support/synthvoice.h"

#include <QAudioBuffer>
#include <QAudioFormat>
#include <QDial>
#include <QEventLoop>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QtEndian>

#include <gtest/gtest.h>

#include "tests/support/dialog_driver.h"
#include <tests/support/audiotest.h>
#include <tests/support/waitfor.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr int kRate = 8000;

class FakeSource : public CalibrationSource
{
public:
    explicit FakeSource(int *destroyed = nullptr) : m_destroyed(destroyed) {}
    ~FakeSource() override
    {
        // Whoever still listens while the source goes would get a call.
        if (m_destroyed)
            *m_destroyed = 1 + receivers(SIGNAL(bufferReady(QAudioBuffer))) + receivers(SIGNAL(failed(QString)));
    }
    void start() override
    {
        ++starts;
        if (onStart)
            onStart();
    }
    void stop() override { ++stops; }
    int sampleRate() const override { return rate; }
    void deliver(const QAudioBuffer &b) { emit bufferReady(b); }
    void fail(const QString &why) { emit failed(why); }

    int starts = 0;
    int stops = 0;
    int rate = 0;
    std::function<void()> onStart;

private:
    int *m_destroyed;
};

QAudioFormat s16Format(int rate = kRate)
{
    return audiotest::monoS16(rate);
}

// A mono 16-bit buffer of `frames` samples, sample i = value(i).
QAudioBuffer s16Buffer(int frames, const std::function<qint16(int)> &value)
{
    QByteArray data(frames * 2, '\0');
    for (int i = 0; i < frames; ++i)
        qToLittleEndian<qint16>(value(i), data.data() + 2 * i);
    return QAudioBuffer(data, s16Format());
}

QAudioBuffer constant(int frames, qint16 v)
{
    return s16Buffer(frames, [v](int) { return v; });
}

using testsupport::waitFor;

QToolButton *recordButton(LevelThreSholdDetector &d)
{
    return d.findChild<QToolButton *>("toolButton");
}

QProgressBar *bar(LevelThreSholdDetector &d)
{
    return d.findChild<QProgressBar *>("progressBar");
}

TEST(LevelThreSholdDetectorForm, NamesTextsAndLayout)
{
    LevelThreSholdDetector d(new FakeSource);
    EXPECT_STREQ(d.metaObject()->className(), "LevelThreSholdDetector");
    EXPECT_EQ(d.objectName(), "LevelThreSholdDetector");
    EXPECT_EQ(d.windowTitle(), "Level Dector");
    // 412 x 182, taller only where the font needs it to show the whole text.
    EXPECT_EQ(d.width(), 412);
    EXPECT_GE(d.height(), 182);
    EXPECT_FALSE(d.windowIcon().isNull());
    for (const char *name : {"gridLayout", "horizontalLayout", "horizontalLayout_2"})
        EXPECT_NE(d.findChild<QLayout *>(name), nullptr) << name;
    auto *text = d.findChild<QTextBrowser *>("textBrowser");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(),
              "Quelvo Studio will try to detect the best level threshold and tolerance to estimate correctly "
              "the  speech's melodic componentes.\n\n"
              "Try to not speak during the process. When you get ready, click on  record button. It will "
              "takes a few seconds.");
    d.show();
    EXPECT_LE(text->document()->size().height(), text->viewport()->height()) << "the text needs scrolling";
    ASSERT_NE(bar(d), nullptr);
    EXPECT_EQ(bar(d)->value(), 0);
    EXPECT_EQ(bar(d)->minimum(), 0);
    EXPECT_EQ(bar(d)->maximum(), 100);
    QToolButton *button = recordButton(d);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_EQ(button->iconSize(), QSize(35, 35));
    EXPECT_TRUE(button->autoRaise());
    EXPECT_TRUE(button->isEnabled());
}

// What the gates see of a stream at the first-run settings (8 kHz, 40 ms
// Hamming frames every 20 ms), computed directly: the whole stream through
// y[n] = x[n] - x[n-1] + 0.9998 y[n-1], frames cut every 160 samples from
// the first sample that lie wholly within the complete 40 ms blocks, each
// windowed; the energy in dB and the zero-crossing rate of every frame.
struct Direct {
    double level = 0;     // mean energy of the finite frames
    double tolerance = 0; // mean rate of the same frames
    int frames = 0;
    int silent = 0;       // frames of -inf dB
};

Direct directMeans(const QVector<double> &stream)
{
    const int n = stream.size() / 320 * 320;
    QVector<double> y(n);
    double x1 = 0, y1 = 0;
    for (int i = 0; i < n; ++i) {
        y[i] = stream[i] - x1 + 0.9998 * y1;
        x1 = stream[i];
        y1 = y[i];
    }
    const QVector<double> w = createWindow(320, Hamming);
    Direct d;
    for (int start = 0; start + 320 <= n; start += 160) {
        double sum = 0;
        int crossings = 0;
        for (int i = 0; i < 320; ++i) {
            const double v = y[start + i] * w[i];
            sum += v * v;
            if (i > 0 && (v > 0) != (y[start + i - 1] * w[i - 1] > 0))
                ++crossings;
        }
        const double energy = 10 * std::log10(sum / 320);
        if (!std::isfinite(energy)) {
            ++d.silent;
            continue;
        }
        d.level += energy;
        d.tolerance += crossings / 320.0;
        ++d.frames;
    }
    if (d.frames > 0) {
        d.level /= d.frames;
        d.tolerance /= d.frames;
    }
    return d;
}

// A sine of peak 0.3 (300 Hz unless named) with a little white noise, at
// 8 kHz.
QVector<double> toneAndNoise(int count, int offset = 0, double hz = 300)
{
    QVector<double> x(count);
    const QVector<double> noise = synth::whiteNoise(kRate, (offset + count) / double(kRate) + 0.01, -40, 5);
    for (int i = 0; i < count; ++i)
        x[i] = 0.3 * std::sin(2 * M_PI * hz * (offset + i) / kRate) + noise[offset + i];
    return x;
}

QAudioBuffer bufferOf(const QVector<qint16> &s, int from, int count, qint64 startUs = -1)
{
    QByteArray data(count * 2, '\0');
    for (int i = 0; i < count; ++i)
        qToLittleEndian<qint16>(s[from + i], data.data() + 2 * i);
    return startUs >= 0 ? QAudioBuffer(data, s16Format(), startUs) : QAudioBuffer(data, s16Format());
}

QVector<qint16> to16(const QVector<double> &x)
{
    QVector<qint16> s(x.size());
    for (int i = 0; i < x.size(); ++i)
        s[i] = qint16(std::lround(std::max(-1.0, std::min(1.0, x[i])) * 32767));
    return s;
}

QVector<double> from16(const QVector<qint16> &s)
{
    QVector<double> x(s.size());
    for (int i = 0; i < s.size(); ++i)
        x[i] = s[i] / 32767.0;
    return x;
}

// The two bounds: no first buffer, and four seconds after the first.
QTimer *bound(LevelThreSholdDetector &d, const char *name)
{
    auto *t = d.findChild<QTimer *>(QLatin1String(name));
    EXPECT_NE(t, nullptr) << name;
    return t;
}

// Makes a running bound expire now, as if its time had passed.
void expire(QTimer *t)
{
    ASSERT_TRUE(t->isActive());
    t->start(0);
    waitFor([t] { return !t->isActive(); }, 5000);
}

// Means over the plain frames of the whole stream, whatever the buffers'
// lengths: frames of digital silence are left out and counted, an
// unreadable buffer adds no samples. Four seconds of audio end the
// measurement on the buffer that completes them.
TEST(LevelThreSholdDetectorTest, MeansOverThePlainFramesOfTheStream)
{
    auto *source = new FakeSource;
    LevelThreSholdDetector d(source);
    QAudioFormat odd = s16Format();
    odd.setSampleSize(24);
    QVector<double> stream(kRate / 2, 0.0);          // 0.5 s of digital silence first
    stream += toneAndNoise(3 * kRate + kRate / 4);   // then 3.25 s of sound
    const QVector<qint16> s = to16(stream);
    bool endedOnTheLastBuffer = false;
    source->onStart = [&] {
        const int lengths[] = {kRate / 2, kRate, 80, 333};
        int from = 0;
        for (int length : lengths) {
            source->deliver(bufferOf(s, from, length));
            from += length;
        }
        source->deliver(QAudioBuffer(QByteArray(3 * kRate / 4, '\0'), odd)); // 0.25 s, unreadable
        EXPECT_EQ(d.result(), 0) << "ended before four seconds of audio";
        source->deliver(bufferOf(s, from, s.size() - from));
        endedOnTheLastBuffer = d.result() == QDialog::Accepted;
    };
    const int result = execDriven(d, [&] { recordButton(d)->click(); }, 10000);
    EXPECT_TRUE(endedOnTheLastBuffer);
    EXPECT_EQ(result, QDialog::Accepted);
    const Direct want = directMeans(from16(s));
    // 3.75 s of samples: 93 whole blocks, 185 frames from the first sample.
    ASSERT_EQ(want.frames + want.silent, 185);
    ASSERT_GT(want.silent, 20);
    EXPECT_EQ(d.measuredFrames(), want.frames);
    EXPECT_EQ(d.skippedFrames(), want.silent);
    EXPECT_EQ(d.unreadableBuffers(), 1);
    EXPECT_NEAR(d.measuredSeconds(), 4.0, 1e-9);
    EXPECT_NEAR(d.levelThreShold(), want.level, 1e-9);
    EXPECT_NEAR(d.tolerance(), want.tolerance, 1e-12);
    EXPECT_EQ(bar(d)->value(), 100);
    EXPECT_EQ(source->starts, 1);
    EXPECT_GE(source->stops, 1);
    EXPECT_TRUE(d.message().isEmpty());

    QDial tolerance, level;
    tolerance.setRange(0, 100);
    level.setRange(-90, 30);
    applyLevelEstimate(d, tolerance, level);
    // The tone crosses zero less often than a voice does at 8 kHz: the dial
    // gets the voice's rate, 2 x 2500 / 8000 = 0.625.
    ASSERT_LT(want.tolerance, 0.625);
    EXPECT_EQ(tolerance.value(), 62);
    EXPECT_EQ(level.value(), int(want.level));
}

// Each buffer is read by its own format, as the live analysis reads it: the
// first channel, scaled to full scale 1. The same sound in every format
// measures as its exact samples do, within the format's resolution.
TEST(LevelThreSholdDetectorTest, ReadsEveryFormatTheAnalysisReads)
{
    const QVector<double> x = toneAndNoise(4 * kRate);
    const Direct want = directMeans(x);
    struct Case {
        const char *name;
        QAudioFormat::SampleType type;
        int bits;
        int channels;
        QAudioFormat::Endian order;
        std::function<void(char *, double)> writeFrame;
        double levelDb; // the format's resolution, in the mean level
    } cases[] = {
        {"signed 16-bit, little-endian", QAudioFormat::SignedInt, 16, 1, QAudioFormat::LittleEndian,
         [](char *p, double v) { qToLittleEndian<qint16>(qint16(std::lround(v * 32767)), p); }, 0.001},
        {"signed 16-bit, big-endian", QAudioFormat::SignedInt, 16, 1, QAudioFormat::BigEndian,
         [](char *p, double v) { qToBigEndian<qint16>(qint16(std::lround(v * 32767)), p); }, 0.001},
        {"unsigned 8-bit", QAudioFormat::UnSignedInt, 8, 1, QAudioFormat::LittleEndian,
         [](char *p, double v) { *p = char(std::lround(127.5 + v * 127.5)); }, 0.05},
        {"signed 32-bit", QAudioFormat::SignedInt, 32, 1, QAudioFormat::LittleEndian,
         [](char *p, double v) { qToLittleEndian<qint32>(qint32(std::lround(v * 2147483647.0)), p); }, 1e-6},
        {"32-bit float", QAudioFormat::Float, 32, 1, QAudioFormat::LittleEndian,
         [](char *p, double v) { qToLittleEndian<float>(float(v * 1.00003), p); }, 1e-5},
        {"stereo: the first channel alone", QAudioFormat::SignedInt, 16, 2, QAudioFormat::LittleEndian,
         [](char *p, double v) {
             qToLittleEndian<qint16>(qint16(std::lround(v * 32767)), p);
             qToLittleEndian<qint16>(-32768, p + 2);
         },
         0.001},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QAudioFormat f;
        f.setCodec("audio/pcm");
        f.setSampleRate(kRate);
        f.setChannelCount(c.channels);
        f.setSampleSize(c.bits);
        f.setSampleType(c.type);
        f.setByteOrder(c.order);
        const int frameBytes = c.bits / 8 * c.channels;
        QByteArray data(x.size() * frameBytes, '\0');
        for (int i = 0; i < x.size(); ++i)
            c.writeFrame(data.data() + i * frameBytes, x[i]);
        auto *source = new FakeSource;
        LevelThreSholdDetector d(source);
        // Four seconds in one buffer: none of it is dropped.
        source->onStart = [&] { source->deliver(QAudioBuffer(data, f)); };
        d.show();
        recordButton(d)->click();
        EXPECT_EQ(d.result(), int(QDialog::Accepted)) << d.message().toStdString();
        EXPECT_EQ(d.measuredFrames(), want.frames);
        EXPECT_NEAR(d.levelThreShold(), want.level, c.levelDb);
        EXPECT_NEAR(d.tolerance(), want.tolerance, 0.002);
    }
}

TEST(LevelThreSholdDetectorTest, OnlySilenceGivesAMessageAndNoResult)
{
    auto *source = new FakeSource;
    LevelThreSholdDetector d(source);
    source->onStart = [&] {
        for (int i = 0; i < 400; ++i)
            source->deliver(constant(80, 0));
    };
    d.show();
    recordButton(d)->click();
    ASSERT_TRUE(waitFor([&] { return !d.message().isEmpty(); }, 10000));
    EXPECT_TRUE(d.isVisible()) << "the message is shown in the dialog";
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(d.message().contains("silence")) << d.message().toStdString();
    EXPECT_EQ(d.findChild<QTextBrowser *>("textBrowser")->toPlainText(), d.message());
    EXPECT_EQ(d.measuredFrames(), 0);
    // 100 blocks of two frames, less the first, which reaches before the start.
    EXPECT_EQ(d.skippedFrames(), 199);
    EXPECT_FALSE(recordButton(d)->isEnabled());
    EXPECT_GE(source->stops, 1);
    EXPECT_TRUE(std::isnan(d.tolerance()));
    EXPECT_TRUE(std::isnan(d.levelThreShold()));

    QSignalSpy finished(&d, &QDialog::finished);
    d.close();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    QDial tolerance, level;
    tolerance.setRange(0, 100);
    level.setRange(-90, 30);
    tolerance.setValue(7);
    level.setValue(-40);
    applyLevelEstimate(d, tolerance, level);
    EXPECT_EQ(tolerance.value(), 7);
    EXPECT_EQ(level.value(), -40);
}

TEST(LevelThreSholdDetectorTest, OnlyUnreadableBuffersSaySo)
{
    auto *source = new FakeSource;
    LevelThreSholdDetector d(source);
    QAudioFormat odd = s16Format();
    odd.setSampleSize(24);
    source->onStart = [&] { source->deliver(QAudioBuffer(QByteArray(3 * 4 * kRate, '\x11'), odd)); };
    d.show();
    recordButton(d)->click();
    EXPECT_TRUE(d.message().contains("format")) << d.message().toStdString();
    EXPECT_EQ(d.unreadableBuffers(), 1);
    EXPECT_EQ(d.skippedFrames(), 0);
    EXPECT_EQ(d.result(), 0);
}

// Busy while it waits for the input; when the bound passes with no buffer,
// it says so and stops the source. The bound is made to pass by the test.
TEST(LevelThreSholdDetectorTest, NoBufferEndsAtTheBound)
{
    auto *source = new FakeSource;
    LevelThreSholdDetector d(source);
    d.setFirstBufferTimeout(300);
    d.show();
    recordButton(d)->click();
    QTimer *firstBuffer = bound(d, "firstBufferBound");
    ASSERT_NE(firstBuffer, nullptr);
    EXPECT_EQ(firstBuffer->interval(), 300);
    EXPECT_EQ(bar(d)->maximum(), 0) << "busy while waiting for the input";
    EXPECT_TRUE(d.message().isEmpty());
    expire(firstBuffer);
    ASSERT_TRUE(waitFor([&] { return !d.message().isEmpty(); }, 5000));
    EXPECT_TRUE(d.message().contains("No sound")) << d.message().toStdString();
    EXPECT_EQ(source->stops, 1);
    EXPECT_EQ(bar(d)->maximum(), 100);
    EXPECT_EQ(bar(d)->value(), 0);
    // A late buffer changes nothing.
    source->deliver(constant(320, 1000));
    EXPECT_EQ(d.measuredFrames(), 0);
    EXPECT_EQ(d.result(), 0);
}

// The four seconds count from the first buffer, by the audio's own time.
// With timestamps (every other 10 ms buffer dropped on the way) the
// measurement ends on the buffer whose end lies four seconds after the
// first one's start; without, only half of the time arrives and the bound
// set at the first buffer ends it. The buffers are handed over in one go, so
// no timer can run between them; the bound is made to pass by the test. The
// bar shows the audio covered.
TEST(LevelThreSholdDetectorTest, FourSecondsCountFromTheFirstBuffer)
{
    struct Case {
        const char *name;
        bool stamped;
        int buffers;      // handed over
        int endsAt;       // the buffer the measurement ends on; -1: the bound ends it
        double seconds;
        int bar;
    } cases[] = {
        {"timestamps show the dropped buffers", true, 250, 200, 4.01, 100},
        {"no timestamps", false, 250, -1, 2.5, 62},
    };
    const QVector<qint16> s = to16(toneAndNoise(250 * 80));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *source = new FakeSource;
        LevelThreSholdDetector d(source);
        bool firstBoundRanBefore = false;
        bool firstBoundStoppedAfter = false;
        bool measureBoundStarted = false;
        int endedOn = -1;
        source->onStart = [&] {
            // The first buffer comes in a later turn of the loop, as the
            // input's do.
            QTimer::singleShot(0, &d, [&] {
                firstBoundRanBefore = bound(d, "firstBufferBound")->isActive();
                const qint64 first = 5000000; // the first buffer's own time, not 0
                for (int k = 0; k < c.buffers && endedOn < 0; ++k) {
                    source->deliver(bufferOf(s, 80 * k, 80, c.stamped ? first + 20000 * k : -1));
                    if (k == 0) {
                        firstBoundStoppedAfter = !bound(d, "firstBufferBound")->isActive();
                        QTimer *measure = bound(d, "measureBound");
                        measureBoundStarted = measure->isActive()
                                              && measure->interval()
                                                     == LevelThreSholdDetector::kMeasureMs
                                                            + LevelThreSholdDetector::kLateAudioMs;
                    }
                    if (d.result() == QDialog::Accepted)
                        endedOn = k;
                }
                if (endedOn < 0)
                    expire(bound(d, "measureBound"));
            });
        };
        const int result = execDriven(d, [&] { recordButton(d)->click(); }, 15000);
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_TRUE(firstBoundRanBefore);
        EXPECT_TRUE(firstBoundStoppedAfter);
        EXPECT_TRUE(measureBoundStarted);
        EXPECT_EQ(endedOn, c.endsAt);
        EXPECT_NEAR(d.measuredSeconds(), c.seconds, 1e-9);
        EXPECT_EQ(bar(d)->value(), c.bar);
        EXPECT_EQ(d.skippedFrames(), 0);
        // A 300 Hz tone crosses zero 600 times a second.
        EXPECT_NEAR(d.tolerance(), 600.0 / kRate, 0.01);
        EXPECT_TRUE(std::isfinite(d.levelThreShold()));
    }
}

// The chain is the window's: built at the source's rate with the settings
// handed in before any buffer, and at a buffer's own rate when it differs.
TEST(LevelThreSholdDetectorTest, FramesLikeTheWindowAtTheSourcesRate)
{
    auto *source = new FakeSource;
    source->rate = 16000;
    ProcessingSettings processing;
    processing.windowTime = 0.03;
    processing.shiftTime = 0.01;
    processing.window = 5;
    LevelThreSholdDetector d(source, processing);
    const LiveAnalysis &chain = d.analysis();
    EXPECT_EQ(chain.sampleRate(), 16000);
    EXPECT_EQ(chain.windowSamples(), 479);
    EXPECT_EQ(chain.hopSamples(), 160);
    EXPECT_EQ(chain.frameCount(), 4);
    EXPECT_EQ(chain.frameBuffer().windowType, int(Gauss));
    d.show();
    recordButton(d)->click();
    source->deliver(bufferOf(to16(toneAndNoise(kRate)), 0, kRate));
    EXPECT_EQ(d.analysis().sampleRate(), kRate) << "the buffer's own rate";
    EXPECT_EQ(d.analysis().windowSamples(), 239);
    EXPECT_GT(d.measuredFrames(), 90);
}

// A quiet room sets the dials, then the open vowel at -20 dBFS is analysed
// with them. The detector's means are those of the gates' own measures over
// the same four seconds, so the level dial cuts at the room's noise, and the
// vowel keeps its voiced frames at every rate. Pink noise crosses zero on
// about 0.195 of its samples at every rate; the vowel, whose energy lies
// near its first two formants (700 and 1200 Hz), on 0.034 of them at
// 44.1 kHz but on 0.195 at 8 kHz, where a tolerance at the room's mean would
// cut it. A rumble (brown noise) crosses zero on only 0.01 .. 0.03 of its
// samples, below the vowel at every rate. The level dial, at the room's
// mean in dB cut toward zero, leaves about 3 in 10 of the pink room's frames
// above it; a rumble's 40 ms frames hold only a few of its slow swings, so
// their energies scatter widely and about half of them lie above.
TEST(LevelThreSholdDetectorTest, AQuietRoomSetsDialsThatKeepTheVowel)
{
    struct Room {
        const char *name;
        std::function<QVector<double>(int rate)> noise; // 4.5 s, at about -50 dBFS
        double aboveMin, aboveMax; // the part of the room's frames above the level dial
    } rooms[] = {
        {"pink noise",
         [](int rate) {
             QVector<double> room;
             synth::F0Track none;
             EXPECT_TRUE(synth::catalogueSignal("pink", rate, room, none));
             return room;
         },
         0.1, 0.5},
        // The catalogue's brown noise, at a room's level and length.
        {"a rumble", [](int rate) { return synth::brownNoise(rate, 4.5, -50, 11); }, 0.25, 0.65},
    };
    for (const Room &r : rooms) {
        for (const int rate : {8000, 16000, 44100, 48000}) {
            SCOPED_TRACE(testing::Message() << r.name << " at " << rate << " Hz");
            const QVector<double> room = r.noise(rate);
            ASSERT_GE(room.size(), 4 * rate + rate / 10);
            const QVector<qint16> s = to16(room);
            auto *source = new FakeSource;
            source->rate = rate;
            LevelThreSholdDetector d(source);
            QAudioFormat f = s16Format(rate);
            const int step = rate / 100;
            source->onStart = [&] {
                for (int k = 0; (k + 1) * step <= s.size() && d.result() == 0; ++k) {
                    QByteArray data(step * 2, '\0');
                    for (int i = 0; i < step; ++i)
                        qToLittleEndian<qint16>(s[k * step + i], data.data() + 2 * i);
                    source->deliver(QAudioBuffer(data, f, qint64(k) * 10000));
                }
            };
            const int result = execDriven(d, [&] { recordButton(d)->click(); }, 30000);
            ASSERT_EQ(result, QDialog::Accepted) << d.message().toStdString();

            LiveAnalysis chain(ProcessingSettings(), rate);
            double level = 0, tolerance = 0;
            const QVector<chaintest::Frame> heard = chaintest::frames(chain, room.mid(0, 4 * rate));
            for (const chaintest::Frame &frame : heard) {
                level += frame.energy;
                tolerance += frame.rate;
            }
            ASSERT_EQ(d.measuredFrames(), heard.size());
            EXPECT_NEAR(d.levelThreShold(), level / heard.size(), 1e-9);
            EXPECT_NEAR(d.tolerance(), tolerance / heard.size(), 1e-12);

            QDial toleranceDial, levelDial;
            toleranceDial.setRange(0, 100);
            levelDial.setRange(-90, 30);
            applyLevelEstimate(d, toleranceDial, levelDial);
            const ProcessingSettings set = chaintest::dials(toleranceDial.value() / 100.0, levelDial.value());
            int roomAbove = 0;
            for (const chaintest::Frame &frame : heard)
                roomAbove += frame.energy >= set.level;
            // At its mean in dB, cut toward zero: the dial cuts through the
            // room's noise.
            EXPECT_LT(roomAbove, r.aboveMax * heard.size());
            EXPECT_GT(roomAbove, r.aboveMin * heard.size());

            QVector<double> vowel;
            synth::F0Track truth;
            ASSERT_TRUE(synth::catalogueSignal("steady", rate, vowel, truth));
            LiveAnalysis withDials(set, rate);
            const synth::PitchScore score =
                synth::scorePitch(chaintest::pitchTrack(chaintest::frames(withDials, vowel)), truth);
            EXPECT_GE(score.voicedKept(), 0.95)
                << "dials " << toleranceDial.value() << ", " << levelDial.value() << ": "
                << score.summary().toStdString();
        }
    }
}

TEST(LevelThreSholdDetectorTest, OneMeasurementPerDialog)
{
    auto *source = new FakeSource;
    LevelThreSholdDetector d(source);
    d.show();
    QToolButton *button = recordButton(d);
    button->click();
    EXPECT_FALSE(button->isEnabled());
    button->click();
    EXPECT_EQ(source->starts, 1);
}

TEST(LevelThreSholdDetectorTest, ClosingWhileListeningStopsTheSource)
{
    auto *source = new FakeSource;
    LevelThreSholdDetector d(source);
    d.show();
    recordButton(d)->click();
    const QVector<qint16> s = to16(toneAndNoise(640));
    source->deliver(bufferOf(s, 0, 320));
    // One block: its second frame; the first reaches before the start.
    EXPECT_EQ(d.measuredFrames(), 1);
    QTimer *measure = bound(d, "measureBound");
    ASSERT_TRUE(measure->isActive());
    d.reject();
    EXPECT_EQ(d.result(), int(QDialog::Rejected));
    EXPECT_EQ(source->stops, 1);
    source->deliver(bufferOf(s, 320, 320));
    EXPECT_EQ(d.measuredFrames(), 1);
    // The bound that would have ended the measurement is stopped, and even
    // once passed it accepts nothing.
    EXPECT_FALSE(measure->isActive());
    measure->start(0);
    waitFor([measure] { return !measure->isActive(); }, 5000);
    EXPECT_EQ(d.result(), int(QDialog::Rejected));
    EXPECT_TRUE(d.message().isEmpty());
}

TEST(LevelThreSholdDetectorTest, SourceFailureIsShown)
{
    auto *source = new FakeSource;
    LevelThreSholdDetector d(source);
    source->onStart = [&] { source->fail("the input is gone"); };
    d.show();
    recordButton(d)->click();
    EXPECT_TRUE(d.message().contains("the input is gone")) << d.message().toStdString();
    EXPECT_EQ(source->stops, 1);
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(std::isnan(d.levelThreShold()));
}

// The dialog lets go of its source before deleting it, so nothing the
// source emits on its way out reaches a dialog half destroyed.
TEST(LevelThreSholdDetectorTest, DeletedMidMeasurementReleasesTheSource)
{
    int destroyed = 0; // 1 + listeners left at the source's end
    auto *source = new FakeSource(&destroyed);
    auto *d = new LevelThreSholdDetector(source);
    d->show();
    recordButton(*d)->click();
    source->deliver(constant(80, 3277));
    delete d;
    EXPECT_EQ(destroyed, 1);
}

// The control panel's own dials: tolerance 0 .. 100, level -90 .. 30, each
// given the mean cut toward zero, the tolerance no lower than a voiced
// frame's rate at the rate of the chain the room was framed through: here
// the buffers' 8 kHz, 2 x 2500 / 8000 = 0.625, whatever the source named.
TEST(ApplyLevelEstimateTest, OnTheControlPanel)
{
    struct Case {
        const char *name;
        int sourceRate;
        double toneHz;
        int toleranceDial; // -1: the mean's own, cut toward zero
    } cases[] = {
        {"300 Hz: below a voice's rate", 0, 300, 62},
        {"300 Hz, the source naming 16 kHz", 16000, 300, 62},
        {"3 kHz: above a voice's rate", 0, 3000, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *source = new FakeSource;
        source->rate = c.sourceRate;
        LevelThreSholdDetector d(source);
        const QVector<qint16> s = to16(toneAndNoise(4 * kRate, 0, c.toneHz));
        source->onStart = [&] { source->deliver(bufferOf(s, 0, s.size())); };
        d.show();
        recordButton(d)->click();
        ASSERT_EQ(d.result(), int(QDialog::Accepted));
        ASSERT_EQ(d.analysis().sampleRate(), kRate);
        const Direct want = directMeans(from16(s));
        EXPECT_NEAR(d.tolerance(), want.tolerance, 1e-12) << "the detector keeps the room's own mean";
        ControlWidget controls;
        controls.pitchTolerance()->setValue(5);
        controls.pitchLevel()->setValue(-10);
        applyLevelEstimate(d, controls);
        if (c.toleranceDial < 0) {
            ASSERT_GT(want.tolerance, 0.625);
            EXPECT_EQ(controls.pitchTolerance()->value(), int(want.tolerance * 100));
        } else {
            ASSERT_LT(want.tolerance, 0.625);
            EXPECT_EQ(controls.pitchTolerance()->value(), c.toleranceDial);
        }
        EXPECT_EQ(controls.pitchLevel()->value(), int(want.level));
        EXPECT_NE(controls.pitchLevel()->value(), -10);
    }
}

// The tolerance in percent and the level, cut toward zero and held by the
// dials; the tolerance raised to a voiced frame's rate at the measured rate,
// min(1, 2 x 2500 / rate), and left as measured at a rate of 0 or less. A
// value that is not finite leaves its dial as it is, at any rate.
TEST(ApplyLevelEstimateTest, ToleranceFlooredAtTheVoiceCutTowardZeroHeldByTheDials)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double tolerance, level;
        int rate;
        int toleranceDial, levelDial;
    } cases[] = {
        // Above the floor at 48 kHz (0.104): the mean, cut toward zero.
        {0.2345, -63.7, 48000, 23, -63},
        {0.30, -95.2, 48000, 30, -90},
        {0.125, -23.01, 48000, 12, -23},
        {1.5, 45.0, 48000, 100, 30},
        {1e300, 1e300, 48000, 100, 30},
        {0.4199, nan, 48000, 41, -40},
        // Below it: the voice's rate.
        {0.02, -60.5, 44100, 11, -60},  // 0.1133
        {0.0, 12.9, 48000, 10, 12},     // 0.1042
        {-0.5, -1e300, 48000, 10, -90},
        {0.195, -60.0, 8000, 62, -60},  // 0.625
        {0.70, -60.0, 8000, 70, -60},
        {0.55, -60.0, 16000, 55, -60},  // 0.3125
        {0.02, -60.0, 16000, 31, -60},
        {0.02, -60.0, 4000, 100, -60},  // 1.25, held at 1
        // No rate: the mean as it is.
        {0.02, -60.0, 0, 2, -60},
        {0.0, 12.9, 0, 0, 12},
        {-0.5, -1e300, -8000, 0, -90},
        // Not finite: the dial unchanged.
        {nan, nan, 8000, 7, -40},
        {inf, -inf, 8000, 7, -40},
        {-inf, -50.5, 8000, 7, -50},
        {nan, -50.5, 0, 7, -50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.tolerance << " " << c.level << " at " << c.rate << " Hz");
        QDial tolerance, level;
        tolerance.setRange(0, 100);
        level.setRange(-90, 30);
        tolerance.setValue(7);
        level.setValue(-40);
        applyLevelEstimate(c.tolerance, c.level, c.rate, tolerance, level);
        EXPECT_EQ(tolerance.value(), c.toleranceDial);
        EXPECT_EQ(level.value(), c.levelDial);
    }
}

} // namespace
