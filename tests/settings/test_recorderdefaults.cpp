// The defaults a recording uses when nothing is stored, from what the back
// end lists.
#include "settings/recorderdefaults.h"
#include "settings/samplerates.h"

#include <gtest/gtest.h>

namespace {

// Raw audio in WAV is chosen only when both audio/x-raw and audio/x-wav are listed; otherwise the
// first codec and first container are taken. The device is always the first listed, an empty list
// gives an empty string, and the rate is the first offered rate, which is 8000 when the back end
// lists none.
TEST(RecorderDefaultsTest, RawInWavWhenBothAreListedElseTheFirstEntries)
{
    const QStringList codecs = {"audio/mpeg", "audio/x-raw", "audio/x-flac"};
    // Neither preferred entry is first, so the test shows that the default is searched for and not
    // just taken from the front.
    const QStringList containers = {"video/quicktime, variant=(string)3gpp", "audio/x-wav", "audio/ogg"};
    struct Case {
        const char *name;
        QStringList devices, codecs, containers;
        QList<int> rates;
        RecorderDefaults expected;
    } cases[] = {
        {"both listed, neither first", {"default:", "pulseaudio:"}, codecs, containers, {},
         {"default:", "audio/x-raw", "audio/x-wav", 8000}},
        {"no raw codec", {"default:"}, {"audio/mpeg"}, containers, {},
         {"default:", "audio/mpeg", "video/quicktime, variant=(string)3gpp", 8000}},
        {"no wav container", {"default:"}, codecs, {"audio/ogg"}, {}, {"default:", "audio/mpeg", "audio/ogg", 8000}},
        {"the back end's own rates", {"alsa:x"}, codecs, containers, {44100, 8000},
         {"alsa:x", "audio/x-raw", "audio/x-wav", 44100}},
        {"nothing listed", {}, {}, {}, {}, {"", "", "", 8000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Checks the overload that takes four separate lists.
        const RecorderDefaults d = recorderDefaults(c.devices, c.codecs, c.containers, c.rates);
        EXPECT_EQ(d.device, c.expected.device);
        EXPECT_EQ(d.codec, c.expected.codec);
        EXPECT_EQ(d.container, c.expected.container);
        EXPECT_EQ(d.sampleRate, c.expected.sampleRate);
        // The struct overload must agree with the four-list one.
        const RecorderDefaults fromLists = recorderDefaults(RecorderBackendLists{c.devices, c.codecs, c.containers, c.rates});
        EXPECT_EQ(fromLists.codec, c.expected.codec);
        EXPECT_EQ(fromLists.sampleRate, c.expected.sampleRate);
    }
    EXPECT_EQ(standardSampleRates(), (QList<int>{8000, 11025, 16000, 22050, 32000, 44100, 48000}));
    // An empty list from the back end offers the standard rates.
    EXPECT_EQ(offeredSampleRates({}), (QList<int>{8000, 11025, 16000, 22050, 32000, 44100, 48000}));
    EXPECT_EQ(offeredSampleRates({22050}), (QList<int>{22050}));
    // Only rates the studio also plays back: the one range of both.
    EXPECT_EQ(offeredSampleRates({kLowestSampleRate - 1, 22050, kHighestSampleRate + 1}), (QList<int>{22050}));
    // Both range limits are inclusive.
    EXPECT_EQ(offeredSampleRates({kLowestSampleRate, kHighestSampleRate}),
              (QList<int>{kLowestSampleRate, kHighestSampleRate}));
    // When no listed rate falls in range, the standard rates are offered instead.
    EXPECT_EQ(offeredSampleRates({500}), standardSampleRates());
    // 500 is dropped, so the first offered rate is 16000.
    EXPECT_EQ(recorderDefaults({}, {}, {}, {500, 16000}).sampleRate, 16000);
}

// The store asks whatever lists as QAudioRecorder does; the rates are those
// for the default encoder settings.
TEST(RecorderDefaultsTest, TheQueryTakesTheFourListsAsTheListerGivesThem)
{
    // A plain struct with the four lister calls stands in for QAudioRecorder, because the query
    // uses only these member names.
    struct Lister {
        QStringList audioInputs() const { return {"alsa:b", "alsa:a"}; }
        QStringList supportedAudioCodecs() const { return {"audio/x-flac"}; }
        QStringList supportedContainers() const { return {"audio/ogg", "audio/x-wav"}; }
        QList<int> supportedAudioSampleRates(const int *settings = nullptr) const
        {
            // Returns {1} if it is given settings, so the expected {48000, 16000} shows the query
            // passes none.
            return settings ? QList<int>{1} : QList<int>{48000, 16000};
        }
    };
    const RecorderBackendLists lists = queryRecorderBackend(Lister());
    EXPECT_EQ(lists.devices, (QStringList{"alsa:b", "alsa:a"}));
    EXPECT_EQ(lists.codecs, QStringList{"audio/x-flac"});
    EXPECT_EQ(lists.containers, (QStringList{"audio/ogg", "audio/x-wav"}));
    // The rates keep the order the lister gave.
    EXPECT_EQ(lists.sampleRates, (QList<int>{48000, 16000}));
    // The first listed rate is taken, not the lowest.
    EXPECT_EQ(recorderDefaults(lists).sampleRate, 48000);
}

} // namespace
