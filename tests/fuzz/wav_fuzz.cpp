// Feeds arbitrary bytes to the WAV size reader and patcher (in memory), to
// the WAV header reader and to the player's load, whole-file read and
// playback device (what an audio output pulls), as a file on disk (all read
// through QFile).
#include "audio/wavfile.h"
#include "audio/wavplaybackdevice.h"
#include "audio/wavreader.h"

#include <QAudioDeviceInfo>
#include <QBuffer>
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

// Pulls the device the way an output does, in read sizes taken from the
// input: only whole frames, exactly the data bytes, then the silence asked
// for, and the same bytes again after a move back.
void readPlaybackDevice(WavReader &reader, const uint8_t *data, size_t size, qint64 headerLength)
{
    auto *device = static_cast<WavPlaybackDevice *>(reader.playbackDevice());
    if (!device || device->size() != device->dataEnd() || device->position() != 0)
        __builtin_trap();
    const qint64 end = device->dataEnd();
    if (end % 2 != 0 || end > qint64(size))
        __builtin_trap();
    uint32_t state = uint32_t(size) * 2654435761u;
    auto nextSize = [&] {
        state = state * 1103515245u + 12345u;
        return qint64((state >> 16) % 4099);
    };
    QByteArray got;
    char block[4100];
    for (int guard = 0; guard < 1 << 16 && !device->exhausted(); ++guard) {
        const qint64 before = device->size();
        const qint64 n = device->read(block, nextSize());
        if (n < 0 || n % 2 != 0 || device->size() != before - n)
            __builtin_trap();
        got.append(block, int(n));
    }
    if (got.size() != end || device->read(block, 4096) != 0)
        __builtin_trap();
    // The bytes handed out are the data chunk's own.
    const QByteArray file(reinterpret_cast<const char *>(data), int(size));
    if (got != file.mid(int(headerLength), int(end)))
        __builtin_trap();

    const qint64 back = end > 0 ? qint64(state % quint32(end)) : 0;
    if (!device->setPosition(back) || device->position() != back - back % 2)
        __builtin_trap();
    const qint64 from = device->position();
    const qint64 again = device->read(block, 4096);
    if (again != qMin<qint64>(4096, end - from) || QByteArray(block, int(again)) != got.mid(int(from), int(again)))
        __builtin_trap();

    device->setPosition(end);
    device->setTrailingSilence(qint64(nextSize()));
    qint64 silence = 0;
    for (qint64 n; (n = device->read(block, nextSize() + 2)) > 0;) {
        for (qint64 i = 0; i < n; ++i)
            if (block[i] != 0)
                __builtin_trap();
        silence += n;
    }
    if (silence != device->silenceHandedOut() || silence % 2 != 0 || !device->exhausted())
        __builtin_trap();
}

// The sizes read from the bytes, patched and read again: a patch writes the
// two size fields and nothing else, and leaves the sizes of what is there.
void patchInMemory(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadWrite))
        __builtin_trap();
    const WavSizes w = readWavSizes(&buffer);
    if (w.fileSize != qint64(size) || w.dataLength() < 0 || w.dataLength() > w.bytesAfterHeader()
        || w.wholeFrameBytes() > w.dataLength() || (w.complete() && w.placeholder()))
        __builtin_trap();
    if (w.hasData() && (w.dataStart < 20 || w.dataStart > qint64(size) || w.dataSizeOffset != w.dataStart - 4))
        __builtin_trap();
    const bool patched = patchWavSizes(&buffer, w);
    if (patched != w.hasData())
        __builtin_trap();
    const QByteArray after = buffer.data();
    if (after.size() != bytes.size())
        __builtin_trap();
    for (int i = 0; i < after.size(); ++i) {
        const bool field = patched && ((i >= 4 && i < 8) || (i >= w.dataSizeOffset && i < w.dataSizeOffset + 4));
        if (!field && after[i] != bytes[i])
            __builtin_trap();
    }
    if (!patched)
        return;
    const WavSizes p = readWavSizes(&buffer);
    constexpr qint64 kMax32 = 0xffffffffLL;
    if (!p.hasData() || p.dataStart != w.dataStart || qint64(p.riffSize) != qMin<qint64>(qint64(size) - 8, kMax32)
        || qint64(p.dataSize) > w.wholeFrameBytes() || (w.wholeFrameBytes() > 0 && p.placeholder()))
        __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    patchInMemory(data, size);
    const QString path = tempDir->filePath(QStringLiteral("input.wav"));
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        out.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    WavFile file;
    qint64 headerLength = -1;
    if (file.open(path)) {
        headerLength = file.headerLength();
        // Reads must stop at the end of the data chunk, never past the file.
        char block[4096];
        qint64 total = 0;
        for (qint64 n; (n = file.read(block, sizeof block)) > 0;)
            total += n;
        if (total != file.dataLength() || file.headerLength() + file.dataLength() > qint64(size))
            __builtin_trap();
        // The header reader and the size reader are one truth.
        const WavSizes w = readWavSizes(path);
        if (w.dataStart != file.headerLength() || w.dataLength() != file.dataLength())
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
        readPlaybackDevice(reader, data, size, headerLength);
    }
    // Outputs leave through the event loop, which a fuzzer does not run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
