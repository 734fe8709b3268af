// The level detector fed by a fake source: what it measures, what it leaves
// out, when it stops, and what an accepted result does to the dials.
#include "app/calibrationsource.h"
#include "app/controlwidget.h"
#include "app/levelthresholddetector.h"

#include <QAudioBuffer>
#include <QAudioFormat>
#include <QDial>
#include <QElapsedTimer>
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
    void deliver(const QAudioBuffer &b) { emit bufferReady(b); }
    void fail(const QString &why) { emit failed(why); }

    int starts = 0;
    int stops = 0;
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

QAudioBuffer alternating(int frames, qint16 v)
{
    return s16Buffer(frames, [v](int i) { return qint16(i % 2 ? -v : v); });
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

// Means over buffers, whatever their lengths; silent and unreadable buffers
// are left out and counted. Four seconds of audio end the measurement at
// once.
TEST(LevelThreSholdDetectorTest, MeansOverUsableBuffers)
{
    auto *source = new FakeSource;
    LevelThreSholdDetector d(source);
    QAudioFormat odd = s16Format();
    odd.setSampleSize(24);
    source->onStart = [&] {
        source->deliver(constant(kRate, 32767));           // 1 s: 0 dB, rate 0
        source->deliver(constant(kRate / 2, 0));           // digital silence
        source->deliver(alternating(80, 32767));           // 0 dB, rate 79/80
        source->deliver(QAudioBuffer(QByteArray(3 * kRate / 4, '\0'), odd)); // unreadable
        source->deliver(constant(80, 0));
        source->deliver(constant(17840, 3277));             // -19.9992 dB, rate 0
    };
    QElapsedTimer clock;
    clock.start();
    const int result = execDriven(d, [&] { recordButton(d)->click(); }, 10000);
    EXPECT_LT(clock.elapsed(), 2000) << "four seconds of audio had arrived";
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(d.measuredBuffers(), 3);
    EXPECT_EQ(d.skippedBuffers(), 3);
    EXPECT_NEAR(d.measuredSeconds(), 4.0, 1e-9);
    EXPECT_NEAR(d.levelThreShold(), -6.66641, 1e-4);
    EXPECT_NEAR(d.tolerance(), 0.329167, 1e-6);
    EXPECT_EQ(bar(d)->value(), 100);
    EXPECT_EQ(source->starts, 1);
    EXPECT_GE(source->stops, 1);
    EXPECT_TRUE(d.message().isEmpty());

    QDial tolerance, level;
    tolerance.setRange(0, 100);
    level.setRange(-90, 30);
    applyLevelEstimate(d, tolerance, level);
    EXPECT_EQ(tolerance.value(), 32);
    EXPECT_EQ(level.value(), -6);
}

// Each buffer is read by its own format, as the live analysis reads it: the
// first channel, scaled to full scale 1. Four seconds in one buffer each.
TEST(LevelThreSholdDetectorTest, ReadsEveryFormatTheAnalysisReads)
{
    struct Case {
        const char *name;
        QAudioFormat::SampleType type;
        int bits;
        int channels;
        QAudioFormat::Endian order;
        std::function<void(char *, int)> writeFrame; // frame i
        double level;
        double tolerance;
    } cases[] = {
        {"signed 16-bit, little-endian", QAudioFormat::SignedInt, 16, 1, QAudioFormat::LittleEndian,
         [](char *p, int) { qToLittleEndian<qint16>(16384, p); }, -6.020335, 0},
        {"signed 16-bit, big-endian", QAudioFormat::SignedInt, 16, 1, QAudioFormat::BigEndian,
         [](char *p, int) { qToBigEndian<qint16>(8192, p); }, -12.040935, 0},
        {"unsigned 8-bit", QAudioFormat::UnSignedInt, 8, 1, QAudioFormat::LittleEndian,
         [](char *p, int) { *p = char(191); }, -6.054729, 0},
        {"signed 32-bit", QAudioFormat::SignedInt, 32, 1, QAudioFormat::LittleEndian,
         [](char *p, int) { qToLittleEndian<qint32>(1073741824, p); }, -6.020600, 0},
        {"32-bit float", QAudioFormat::Float, 32, 1, QAudioFormat::LittleEndian,
         [](char *p, int) { qToLittleEndian<float>(0.25f, p); }, -12.041460, 0},
        {"stereo: the first channel alone", QAudioFormat::SignedInt, 16, 2, QAudioFormat::LittleEndian,
         [](char *p, int i) {
             qToLittleEndian<qint16>(i % 2 ? -16384 : 16384, p);
             qToLittleEndian<qint16>(-32768, p + 2);
         },
         -6.020335, 0.99996875},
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
        const int frames = 4 * kRate;
        const int frameBytes = c.bits / 8 * c.channels;
        QByteArray data(frames * frameBytes, '\0');
        for (int i = 0; i < frames; ++i)
            c.writeFrame(data.data() + i * frameBytes, i);
        auto *source = new FakeSource;
        LevelThreSholdDetector d(source);
        source->onStart = [&] { source->deliver(QAudioBuffer(data, f)); };
        d.show();
        recordButton(d)->click();
        EXPECT_EQ(d.result(), int(QDialog::Accepted)) << d.message().toStdString();
        EXPECT_EQ(d.measuredBuffers(), 1);
        EXPECT_NEAR(d.levelThreShold(), c.level, 1e-5);
        EXPECT_NEAR(d.tolerance(), c.tolerance, 1e-9);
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
    EXPECT_EQ(d.measuredBuffers(), 0);
    EXPECT_EQ(d.skippedBuffers(), 400);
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
    EXPECT_EQ(d.skippedBuffers(), 1);
    EXPECT_EQ(d.result(), 0);
}

TEST(LevelThreSholdDetectorTest, NoBufferEndsAfterABoundedWait)
{
    auto *source = new FakeSource;
    LevelThreSholdDetector d(source);
    d.setFirstBufferTimeout(300);
    d.show();
    QElapsedTimer clock;
    clock.start();
    recordButton(d)->click();
    EXPECT_EQ(bar(d)->maximum(), 0) << "busy while waiting for the input";
    ASSERT_TRUE(waitFor([&] { return !d.message().isEmpty(); }, 5000));
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_TRUE(d.message().contains("No sound")) << d.message().toStdString();
    EXPECT_EQ(source->stops, 1);
    EXPECT_EQ(bar(d)->maximum(), 100);
    EXPECT_EQ(bar(d)->value(), 0);
    // A late buffer changes nothing.
    source->deliver(constant(80, 1000));
    EXPECT_EQ(d.measuredBuffers(), 0);
    EXPECT_EQ(d.result(), 0);
}

// The first buffer comes 1.5 s late, then 10 ms of audio every 20 ms: the
// four seconds run from that buffer. With timestamps (every other buffer
// dropped on the way) the audio covers four seconds when they have passed;
// without, only half of it arrived when the bound ends the measurement. The
// bar shows the audio covered.
TEST(LevelThreSholdDetectorTest, FourSecondsCountFromTheFirstBuffer)
{
    struct Case {
        const char *name;
        bool stamped;
        int endsAfterMs; // since the first buffer
        double seconds;
        int bar;
    } cases[] = {
        {"timestamps show the dropped buffers", true, LevelThreSholdDetector::kMeasureMs, 4.0, 100},
        {"no timestamps", false, LevelThreSholdDetector::kMeasureMs + LevelThreSholdDetector::kLateAudioMs, 2.5, 62},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *source = new FakeSource;
        LevelThreSholdDetector d(source);
        QTimer feed;
        qint64 stamp = 5000000; // the first buffer's own time, not 0
        const auto deliver = [&] {
            const QAudioBuffer b = constant(80, 3277);
            source->deliver(c.stamped ? QAudioBuffer(QByteArray(b.constData<char>(), b.byteCount()), b.format(), stamp)
                                      : b);
            stamp += 20000;
        };
        QObject::connect(&feed, &QTimer::timeout, deliver);
        QElapsedTimer clock;
        qint64 firstAt = -1;
        source->onStart = [&] {
            QTimer::singleShot(1500, [&] {
                firstAt = clock.elapsed();
                deliver();
                feed.start(20);
            });
        };
        clock.start();
        const int result = execDriven(d, [&] { recordButton(d)->click(); }, 15000);
        const qint64 endedAt = clock.elapsed();
        feed.stop();
        EXPECT_EQ(result, QDialog::Accepted);
        ASSERT_GE(firstAt, 1500);
        EXPECT_GE(endedAt - firstAt, c.endsAfterMs - 100);
        EXPECT_LT(endedAt - firstAt, c.endsAfterMs + 700);
        EXPECT_NEAR(d.measuredSeconds(), c.seconds, 0.35);
        EXPECT_NEAR(bar(d)->value(), c.bar, 9);
        EXPECT_EQ(d.skippedBuffers(), 0);
        EXPECT_NEAR(d.levelThreShold(), -19.9992, 1e-3);
        EXPECT_EQ(d.tolerance(), 0);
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
    source->deliver(constant(80, 3277));
    d.reject();
    EXPECT_EQ(d.result(), int(QDialog::Rejected));
    EXPECT_EQ(source->stops, 1);
    source->deliver(constant(80, 3277));
    EXPECT_EQ(d.measuredBuffers(), 1);
    // The timer that would have ended the measurement accepts nothing.
    waitFor([] { return false; }, 100);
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

// The control panel's own dials: tolerance 0 .. 100, level -90 .. 30.
TEST(ApplyLevelEstimateTest, OnTheControlPanel)
{
    auto *source = new FakeSource;
    LevelThreSholdDetector d(source);
    source->onStart = [&] {
        source->deliver(constant(2 * kRate, 3));           // -80.7663 dB
        source->deliver(alternating(2 * kRate, 3));        // -80.7663 dB, rate 15999/16000
    };
    d.show();
    recordButton(d)->click();
    ASSERT_EQ(d.result(), int(QDialog::Accepted));
    ControlWidget controls;
    controls.pitchTolerance()->setValue(5);
    controls.pitchLevel()->setValue(-10);
    applyLevelEstimate(d, controls);
    EXPECT_EQ(controls.pitchTolerance()->value(), 49);
    EXPECT_EQ(controls.pitchLevel()->value(), -80);
}

TEST(ApplyLevelEstimateTest, CutTowardZeroHeldByTheDialsNonFiniteUnchanged)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double tolerance, level;
        int toleranceDial, levelDial;
    } cases[] = {
        {0.2345, -63.7, 23, -63},
        {0.30, -95.2, 30, -90},
        {0.125, -23.01, 12, -23},
        {0.0, 12.9, 0, 12},
        {1.5, 45.0, 100, 30},
        {-0.5, -1e300, 0, -90},
        {1e300, 1e300, 100, 30},
        {nan, nan, 7, -40},
        {inf, -inf, 7, -40},
        {nan, -50.5, 7, -50},
        {0.4199, nan, 41, -40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.tolerance << " " << c.level);
        QDial tolerance, level;
        tolerance.setRange(0, 100);
        level.setRange(-90, 30);
        tolerance.setValue(7);
        level.setValue(-40);
        applyLevelEstimate(c.tolerance, c.level, tolerance, level);
        EXPECT_EQ(tolerance.value(), c.toleranceDial);
        EXPECT_EQ(level.value(), c.levelDial);
    }
}

} // namespace
