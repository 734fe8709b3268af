// Runs a mono 16-bit WAV file through the live analysis chain, in 40 ms
// blocks as the window takes them, and prints one line per analysed frame:
//   time_s pitch_hz energy_db zcr
// time is the frame's centre from the file's start (frames of the first
// blocks reach back before it, into the zeros the chain starts from), pitch
// 0 means none, and energy and zero-crossing rate are the values the voicing
// gates compare with the level and the tolerance. A last stretch shorter
// than one block is not analysed, as in the window. The pitch path may
// still change its newest frames as the next ones come, so the lines are
// printed once the whole file has been read, each frame's pitch as the
// path last left it.
//
//   quelvo-track [options] FILE.wav
// Defaults are those of a first run: ACF, level -80 dB, tolerance 30 %,
// 100 to 500 Hz, window 0.04 s, shift 0.02 s, Hamming.
// --level -200 --tolerance 100 opens both dial gates.
#include "app/liveanalysis.h"
#include "app/samplereader.h"
#include "audio/wavfile.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kUsageError = 2;
constexpr int kFileError = 1;

int fail(int code, const QString &message)
{
    std::fprintf(stderr, "quelvo-track: %s\n", qPrintable(message));
    if (code == kUsageError)
        std::fprintf(stderr, "Try 'quelvo-track --help'.\n");
    return code;
}

bool readDouble(const QString &text, double &value)
{
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

bool readInt(const QString &text, int &value)
{
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

// The options' values into `s`; an empty string when they all hold, else
// what is wrong.
QString readOptions(const QCommandLineParser &p, ProcessingSettings &s)
{
    if (p.isSet("method")) {
        const QString m = p.value("method").toLower();
        if (m == QLatin1String("acf"))
            s.pitchMethod = 0;
        else if (m == QLatin1String("amdf"))
            s.pitchMethod = 1;
        else if (m == QLatin1String("cepstrum"))
            s.pitchMethod = 2;
        else
            return QStringLiteral("--method must be acf, amdf or cepstrum, not '%1'").arg(p.value("method"));
    }
    if (p.isSet("level") && !readDouble(p.value("level"), s.level))
        return QStringLiteral("--level takes a level in dB, not '%1'").arg(p.value("level"));
    if (p.isSet("tolerance")) {
        double percent = 0;
        if (!readDouble(p.value("tolerance"), percent) || percent < 0 || percent > 100)
            return QStringLiteral("--tolerance takes a percentage from 0 to 100, not '%1'").arg(p.value("tolerance"));
        s.tolerance = percent / 100.0;
    }
    if (p.isSet("min") && (!readInt(p.value("min"), s.pitchMin) || s.pitchMin < 1))
        return QStringLiteral("--min takes a pitch in whole Hz above 0, not '%1'").arg(p.value("min"));
    if (p.isSet("max") && (!readInt(p.value("max"), s.pitchMax) || s.pitchMax < 1))
        return QStringLiteral("--max takes a pitch in whole Hz above 0, not '%1'").arg(p.value("max"));
    if (s.pitchMin > s.pitchMax)
        return QStringLiteral("the pitch minimum %1 Hz is above the maximum %2 Hz").arg(s.pitchMin).arg(s.pitchMax);
    if (p.isSet("window") && (!readDouble(p.value("window"), s.windowTime) || s.windowTime <= 0 || s.windowTime > 1))
        return QStringLiteral("--window takes a length in seconds above 0 and at most 1, not '%1'").arg(p.value("window"));
    // A shift longer than the block would give no frame at all.
    if (p.isSet("shift")
        && (!readDouble(p.value("shift"), s.shiftTime) || s.shiftTime <= 0 || s.shiftTime > LiveAnalysis::kBlockTime))
        return QStringLiteral("--shift takes a step in seconds above 0 and at most %1, not '%2'")
            .arg(LiveAnalysis::kBlockTime)
            .arg(p.value("shift"));
    if (p.isSet("window-type") && (!readInt(p.value("window-type"), s.window) || s.window < 0 || s.window > 5))
        return QStringLiteral("--window-type takes an index from 0 to 5 (Hamming, Hann, Bartlet, Blackman, "
                              "Kaiser, Gauss), not '%1'")
            .arg(p.value("window-type"));
    return QString();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quelvo-track"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs a mono 16-bit WAV file through the live analysis chain in 40 ms blocks and prints one line "
        "per analysed frame: time_s pitch_hz energy_db zcr. Time is the frame's centre, pitch 0 means "
        "none, energy and zero-crossing rate are what the voicing gates compare."));
    parser.addHelpOption();
    parser.addOptions({
        {"method", "Pitch method: acf, amdf or cepstrum (acf).", "acf|amdf|cepstrum"},
        {"level", "Smallest frame energy given a pitch, in dB (-80).", "DB"},
        {"tolerance", "Largest zero-crossing rate given a pitch, in percent (30).", "PERCENT"},
        {"min", "Lowest pitch searched, in Hz (100).", "HZ"},
        {"max", "Highest pitch searched, in Hz (500).", "HZ"},
        {"window", "Frame length in seconds (0.04).", "S"},
        {"shift", "Frame step in seconds (0.02).", "S"},
        {"window-type", "Window: 0 Hamming, 1 Hann, 2 Bartlet, 3 Blackman, 4 Kaiser, 5 Gauss (0).", "INDEX"},
    });
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A mono 16-bit PCM WAV file."));
    if (!parser.parse(app.arguments()))
        return fail(kUsageError, parser.errorText());
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    ProcessingSettings settings;
    const QString wrong = readOptions(parser, settings);
    if (!wrong.isEmpty())
        return fail(kUsageError, wrong);
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return fail(kUsageError, files.isEmpty() ? QStringLiteral("no WAV file given")
                                                 : QStringLiteral("one WAV file at a time"));

    const QString path = files.first();
    if (!QFileInfo::exists(path))
        return fail(kFileError, QStringLiteral("%1: no such file").arg(path));
    WavFile file;
    if (!file.open(path))
        return fail(kFileError, QStringLiteral("%1: not a readable WAV file").arg(path));
    const QAudioFormat format = file.fileFormat();
    if (format.codec() != QLatin1String("audio/pcm") || format.sampleType() != QAudioFormat::SignedInt
        || format.sampleSize() != 16 || format.channelCount() != 1
        || format.byteOrder() != QAudioFormat::LittleEndian)
        return fail(kFileError, QStringLiteral("%1: not mono 16-bit PCM (%2 channels, %3 bits)")
                                    .arg(path)
                                    .arg(format.channelCount())
                                    .arg(format.sampleSize()));
    const int rate = format.sampleRate();
    if (rate <= 0)
        return fail(kFileError, QStringLiteral("%1: its sample rate is %2 Hz").arg(path).arg(rate));

    LiveAnalysis chain;
    chain.rebuild(settings, rate);
    // The lag search needs a frame at least one longest period long.
    if (chain.windowSamples() < chain.estimator().maxLag)
        return fail(kUsageError, QStringLiteral("a window of %1 samples at %2 Hz is shorter than one period of "
                                                "%3 Hz (%4 samples)")
                                     .arg(chain.windowSamples())
                                     .arg(rate)
                                     .arg(settings.pitchMin)
                                     .arg(chain.estimator().maxLag));

    static char out[1 << 16];
    std::setvbuf(stdout, out, _IOFBF, sizeof out);
    // The gates' values and the pitch; the spectral views do not change them.
    const LiveAnalysis::Views views{false, true, false};
    const double halfWindow = chain.windowSamples() / 2.0;
    QVector<double> samples, energies, rates;
    // The path may still change its newest frames as more come, so the lines
    // are printed once the whole file has been read.
    struct Line {
        double centre, energy, rate;
    };
    std::vector<Line> lines;
    QVector<double> pitches; // one per line; the path's frames as it now runs

    const qint64 blockBytes = qint64(chain.blockSize()) * 2;
    while (!file.atEnd()) {
        const QByteArray bytes = file.read(blockBytes);
        if (bytes.isEmpty())
            break;
        samples.resize(0);
        readSamples(format, bytes.constData(), bytes.size(), samples);
        chain.append(samples.constData(), samples.size());
        while (chain.analyseBlock(views)) {
            chain.gateMeasures(energies, rates);
            for (int i = 0; i < chain.frameCount(); ++i) {
                const double centre = (chain.newestBlockStart() + chain.frameOffset(i) + halfWindow) / rate;
                lines.push_back({centre, energies[i], rates[i]});
            }
            pitches += chain.pitches();
            chain.pitchPath().overwriteNewest(pitches);
        }
    }
    // The file ends here: its last frames are taken as if silence followed.
    chain.endOfSource();
    chain.pitchPath().overwriteNewest(pitches);
    for (size_t i = 0; i < lines.size(); ++i)
        std::printf("%.5f %.3f %.3f %.5f\n", lines[i].centre, pitches[int(i)], lines[i].energy,
                    lines[i].rate);
    if (chain.analysedBlocks() == 0)
        std::fprintf(stderr, "quelvo-track: %s is shorter than one 40 ms block; no frame analysed\n",
                     qPrintable(path));
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return fail(kFileError, QStringLiteral("cannot write the frames"));
    return 0;
}
