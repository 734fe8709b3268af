// Feeds arbitrary bytes to the WAV header reader and to the player's load and
// whole-file read, as a file on disk (both read through QFile).
#include "audio/wavfile.h"
#include "audio/wavreader.h"

#include <QAudioDeviceInfo>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {
QTemporaryDir *tempDir = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    tempDir = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = tempDir->filePath(QStringLiteral("input.wav"));
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        out.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    WavFile file;
    if (file.open(path)) {
        // Reads must stop at the end of the data chunk, never past the file.
        char block[4096];
        qint64 total = 0;
        for (qint64 n; (n = file.read(block, sizeof block)) > 0;)
            total += n;
        if (total != file.dataLength() || file.headerLength() + file.dataLength() > qint64(size))
            __builtin_trap();
        audioLength(file.fileFormat(), qint64(size) * 1000);
    }

    // A null device keeps the output away from any audio server.
    WavReader reader(nullptr, QAudioDeviceInfo());
    qint64 samples = -1;
    QObject::connect(&reader, &WavReader::readAllData,
                     [&](const QVector<double> &v) { samples = v.size(); });
    if (reader.load(path) == WavReader::Loaded) {
        reader.readAllSamples();
        if (samples < 0 || samples * 2 > qint64(size))
            __builtin_trap();
    }
    return 0;
}
