#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The studio's hooks into Qt's GStreamer capture pipelines (the back end on
// every Linux the studio runs on): one tracer for the process, which
// - makes every file sink write each buffer as it comes instead of in 64 KiB
//   blocks, so a killed program loses only what was still in flight, at any
//   sample rate ("prompt writing");
// - gives every audio source a buffer of kCaptureBufferUs, so a source that
//   hands over seconds at once, or a capture thread held up as long, loses
//   nothing (the pieces it reads, and so its latency, stay as small);
// - hands the raw audio entering a capture's encoder to the CaptureTap that
//   is arming on this thread (see capturetap.h).

// Input a capture holds before the sound server or its own ring drops any:
// more than the longest burst or stall a recording lives through (the
// recorder's stall time-out), at a few hundred KiB even at high rates.
constexpr qint64 kCaptureBufferUs = 4000000;

enum class PromptWriting {
    NotTried, // GStreamer is not running in this process (yet)
    On,       // file sinks made from now on write unbuffered
    Off,      // it could not be set up; recordings are written in blocks
};

// Sets the hooks up once GStreamer runs (after the first QAudioRecorder
// exists): the first call that finds GStreamer initialised decides, once for
// the process; later calls only answer. A failure is said once on the debug
// output, with promptWritingProblem() giving the reason. The tracer type is
// registered once, whatever happens.
PromptWriting writeCaptureFilesPromptly();
// The answer so far, without trying.
PromptWriting promptWriting();
QString promptWritingProblem();

// Test seam: the file-sink factory the set-up makes unbuffered and checks
// ("filesink"). A factory that does not exist makes the set-up fail, as a
// GStreamer without tracer hooks or without that property would. Only
// before the set-up has run.
void setPromptWritingSinkForTesting(const QByteArray &factory);
// How many tracers of the studio's type the process holds (1 once set up).
int captureTracerCount();
