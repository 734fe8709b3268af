// quelvo-track run as a program: a known voice file gives the chain's own
// frames, line by line; bad options and bad files give a message and a
// non-zero exit.
#include "app/liveanalysis.h"
#include "chain_support.h"
#include "tests/support/process.h"
#include "tests/support/wavbuilder.h"
#include "tests/support/synthvoice.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>

using namespace chaintest;

namespace {

using testsupport::ProgramRun;

ProgramRun track(const QStringList &args)
{
    return testsupport::runProgram(QStringLiteral(QUELVO_TRACK), args);
}

QVector<qint16> to16(const QVector<double> &x)
{
    QVector<qint16> s(x.size());
    for (int i = 0; i < x.size(); ++i)
        s[i] = qint16(std::lround(std::max(-1.0, std::min(1.0, x[i])) * 32767));
    return s;
}

QString writeVoice(const QString &name, int rate)
{
    QVector<double> x;
    synth::F0Track truth;
    EXPECT_TRUE(synth::catalogueSignal(name, rate, x, truth));
    const QString path = QDir::current().filePath(QStringLiteral("%1-%2.wav").arg(name).arg(rate));
    EXPECT_TRUE(writeFile(path, monoWav(to16(x), quint32(rate))));
    return path;
}

struct Line {
    double time, pitch, energy, rate;
};

QVector<Line> lines(const QString &out)
{
    QVector<Line> v;
    for (const QString &l : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = l.split(QLatin1Char(' '));
        EXPECT_EQ(f.size(), 4) << l.toStdString();
        if (f.size() == 4)
            v.append({f[0].toDouble(), f[1].toDouble(), f[2].toDouble(), f[3].toDouble()});
    }
    return v;
}

// Every frame of the chain, in order, with its centre, its pitch and the
// gates' two measures, for the options given; frames of the first block
// that reach back before the file are printed too.
TEST(QuelvoTrackTest, PrintsTheChainsFramesOfAKnownFile)
{
    struct Case {
        const char *name;
        int rate;
        QStringList options;
        ProcessingSettings settings;
    } cases[] = {
        {"steady", 16000, {}, ProcessingSettings()},
        {"female", 8000, {"--method", "amdf", "--level", "-200", "--tolerance", "100"}, dials(1.0, -200, 1)},
        {"male", 44100, {"--method=cepstrum", "--min", "80", "--max", "300", "--window", "0.03", "--shift",
                         "0.01", "--window-type", "5"},
         [] {
             ProcessingSettings s = dials(0.30, -80, 2);
             s.pitchMin = 80;
             s.pitchMax = 300;
             s.windowTime = 0.03;
             s.shiftTime = 0.01;
             s.window = 5;
             return s;
         }()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeVoice(c.name, c.rate);
        const ProgramRun r = track(QStringList(c.options) << file);
        ASSERT_TRUE(r.finished);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        const QVector<Line> got = lines(r.out);

        QVector<double> x;
        synth::F0Track truth;
        synth::catalogueSignal(c.name, c.rate, x, truth);
        LiveAnalysis chain(c.settings, c.rate);
        QVector<Line> want;
        QVector<double> energies, rates;
        // The path may still change the frames it holds, and the file's end
        // settles the last ones: the file's lines show each frame as the
        // path last left it.
        const auto takePath = [&] {
            const pitchpath::PitchPath &path = chain.pitchPath();
            const int held = std::min(path.held(), int(want.size()));
            for (int i = 0; i < held; ++i)
                want[want.size() - held + i].pitch = path.pitch(path.held() - held + i);
        };
        chain.analyseSamples(as16Bit(x), LiveAnalysis::Views{false, true, false}, [&] {
            chain.gateMeasures(energies, rates);
            for (int i = 0; i < chain.frameCount(); ++i)
                want.append({(chain.newestBlockStart() + chain.frameOffset(i) + chain.windowSamples() / 2.0)
                                 / c.rate,
                             chain.pitches()[i], energies[i], rates[i]});
            takePath();
        });
        chain.endOfSource();
        takePath();
        // Whole blocks only: the last part shorter than 40 ms is not analysed.
        EXPECT_EQ(want.size(), x.size() / chain.blockSize() * chain.frameCount());
        ASSERT_EQ(got.size(), want.size());
        int pitched = 0;
        for (int i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            // Printed to 5, 3, 3 and 5 decimals.
            EXPECT_NEAR(got[i].time, want[i].time, 0.51e-5);
            EXPECT_NEAR(got[i].pitch, want[i].pitch, 0.51e-3);
            EXPECT_NEAR(got[i].energy, want[i].energy, 0.51e-3);
            EXPECT_NEAR(got[i].rate, want[i].rate, 0.51e-5);
            pitched += got[i].pitch > 0;
        }
        EXPECT_GT(pitched, got.size() / 3);
        // Frames every shift, the first centred where its window's middle falls.
        EXPECT_NEAR(got[1].time - got[0].time, c.settings.shiftTime, 1.0 / c.rate);
    }
}

// --level -200 --tolerance 100 opens both dial gates: every frame whose
// energy is below the default level gets its pitch back. The male phrase
// is voiced on about half its frames: pauses, and f0 under the floor of
// 100 Hz, get none.
TEST(QuelvoTrackTest, LevelAndToleranceOpenTheGates)
{
    const QString file = writeVoice("male", 16000);
    const QVector<Line> closed = lines(track({"--level", "0", "--tolerance", "0", file}).out);
    const QVector<Line> open = lines(track({"--level", "-200", "--tolerance", "100", file}).out);
    ASSERT_EQ(closed.size(), open.size());
    ASSERT_GT(closed.size(), 50);
    int openPitched = 0;
    for (int i = 0; i < closed.size(); ++i) {
        EXPECT_EQ(closed[i].pitch, 0) << i;
        openPitched += open[i].pitch > 0;
    }
    EXPECT_GT(openPitched, open.size() / 3);
}

TEST(QuelvoTrackTest, BadOptionsAndFilesGiveAMessageAndAFailure)
{
    const QString good = writeVoice("steady", 8000);
    const QString stereo = QDir::current().filePath("stereo.wav");
    ASSERT_TRUE(writeFile(stereo, WavBuilder().riff(36 + 400).fmt(1, 2, 8000, 16).chunk("data", QByteArray(400, '\0')).bytes()));
    const QString eightBit = QDir::current().filePath("eight.wav");
    ASSERT_TRUE(writeFile(eightBit, WavBuilder().riff(36 + 400).fmt(1, 1, 8000, 8).chunk("data", QByteArray(400, 'x')).bytes()));
    const QString notWav = QDir::current().filePath("text.wav");
    ASSERT_TRUE(writeFile(notWav, "just some text, not a RIFF header"));
    const QString truncated = QDir::current().filePath("truncated.wav");
    ASSERT_TRUE(writeFile(truncated, WavBuilder().riff(100).bytes()));
    const QString folder = QDir::current().filePath("a-folder.wav");
    ASSERT_TRUE(QDir().mkpath(folder));

    struct Case {
        const char *what;
        QStringList args;
        int exitCode;
        const char *says; // a piece of the message
    } cases[] = {
        {"no file", {}, 2, "no WAV file"},
        {"two files", {good, good}, 2, "one WAV file"},
        {"unknown option", {"--speed", "2", good}, 2, "speed"},
        {"unknown method", {"--method", "yin", good}, 2, "--method"},
        {"level not a number", {"--level", "loud", good}, 2, "--level"},
        {"level not finite", {"--level", "inf", good}, 2, "--level"},
        {"tolerance above 100", {"--tolerance", "101", good}, 2, "--tolerance"},
        {"tolerance below 0", {"--tolerance", "-1", good}, 2, "--tolerance"},
        {"minimum not whole", {"--min", "80.5", good}, 2, "--min"},
        {"maximum 0", {"--max", "0", good}, 2, "--max"},
        {"minimum above maximum", {"--min", "400", "--max", "200", good}, 2, "above the maximum"},
        {"window 0", {"--window", "0", good}, 2, "--window"},
        {"window shorter than the longest period", {"--window", "0.005", good}, 2, "shorter than one period"},
        {"shift above the block", {"--shift", "0.05", good}, 2, "--shift"},
        {"window type 6", {"--window-type", "6", good}, 2, "--window-type"},
        {"option without its value", {good, "--level"}, 2, "level"},
        {"missing file", {QDir::current().filePath("none.wav")}, 1, "no such file"},
        {"not a WAV file", {notWav}, 1, "not a readable WAV"},
        {"a header cut short", {truncated}, 1, "not a readable WAV"},
        {"a folder", {folder}, 1, "not a readable WAV"},
        {"stereo", {stereo}, 1, "not mono 16-bit"},
        {"8-bit", {eightBit}, 1, "not mono 16-bit"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun r = track(c.args);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
    }
    // Shorter than one block: nothing to print, which is no failure.
    const QString tiny = QDir::current().filePath("tiny.wav");
    ASSERT_TRUE(writeFile(tiny, monoWav(QVector<qint16>(100, 1000), 8000)));
    const ProgramRun r = track({tiny});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains(QLatin1String("shorter than one 40 ms block"))) << r.err.toStdString();
    EXPECT_EQ(track({"--help"}).exitCode, 0);
}

} // namespace
