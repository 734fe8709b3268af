#pragma once

// Makes the capture back end hand every buffer of a recording to the file
// system as it comes, instead of in 64 KiB blocks: a program that is killed
// then loses only what was still in flight, at any sample rate. Works when
// the back end is Qt's GStreamer media service (it tells every file sink the
// program makes from then on to write unbuffered); elsewhere it does
// nothing. Call after the first QAudioRecorder exists; later calls do
// nothing. True when the file sinks are told.
bool writeCaptureFilesPromptly();
