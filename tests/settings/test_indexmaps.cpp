/*
 * Checks the tables that turn a dialog's combo index into the analysis's window type and pitch
 * method and the spectrogram's colour gradient, and the label and picture tables behind the window
 * and colour-map combos. Every index from 0 to 5 is checked, and so are indices outside the list.
 * Outside the list, each map falls back to a fixed value: Hamming for the window, Amdf for the
 * pitch method, gpSpectrum for the gradient, and the first item's picture for the picture tables.
 * Only indices 0 and 2 give a pitch method other than Amdf.
 */
#include "settings/indexmaps.h"

#include <gtest/gtest.h>

#include <climits>

// The dialogs' combo indices as the analysis and the spectrogram read them.
TEST(IndexMaps, EveryIndexAndTheFallbacks)
{
    // One row per index, with the value each of the three maps must give for it.
    struct Case {
        int index;
        WindowType window;
        PitchMethod pitch;
        QCPColorGradient::GradientPreset gradient;
    };
    // The rows from 6 down cover indices past either end, including both ends of int, and each
    // must give the same fallback as the others.
    const Case cases[] = {
        {0, Hamming, Acf, QCPColorGradient::gpSpectrum},
        {1, HannAlt, Amdf, QCPColorGradient::gpJet},
        {2, Blackman, Cepstrum, QCPColorGradient::gpGrayscale},
        {3, BlackmanHarris, Amdf, QCPColorGradient::gpHot},
        {4, Flat, Amdf, QCPColorGradient::gpCold},
        {5, Gauss, Amdf, QCPColorGradient::gpHues},
        {6, Hamming, Amdf, QCPColorGradient::gpSpectrum},
        {-1, Hamming, Amdf, QCPColorGradient::gpSpectrum},
        {INT_MAX, Hamming, Amdf, QCPColorGradient::gpSpectrum},
        {INT_MIN, Hamming, Amdf, QCPColorGradient::gpSpectrum},
    };
    for (const Case &c : cases) {
        // Streaming the index into each expectation names the failing row in the output.
        EXPECT_EQ(windowTypeFromIndex(c.index), c.window) << c.index;
        EXPECT_EQ(pitchMethodFromIndex(c.index), c.pitch) << c.index;
        EXPECT_EQ(colorGradientFromIndex(c.index), c.gradient) << c.index;
    }
}

TEST(IndexMaps, PicturesAndLabelsByItem)
{
    // Label and resource path expected at one combo position.
    struct Item { const char *label; const char *picture; };
    const Item windows[] = {
        {"Hamming", ":/resources/windows/hamming.svg"},
        {"Hann", ":/resources/windows/hann.svg"},
        {"Bartlet", ":/resources/windows/bartlet.svg"},
        {"Blackman", ":/resources/windows/blackman.svg"},
        {"Kaiser", ":/resources/windows/kaiser.svg"},
        {"Gauss", ":/resources/windows/gauss.svg"},
    };
    const Item maps[] = {
        {"Spectral", ":/resources/colormaps/spectral_colormap.png"},
        {"Jet", ":/resources/colormaps/jet_colormap.png"},
        {"Grey", ":/resources/colormaps/gray_colormap.png"},
        {"Hot", ":/resources/colormaps/hot_colormap.png"},
        {"Cold", ":/resources/colormaps/cool_colormap.png"},
        {"Hues", ":/resources/colormaps/cooper_colormap.png"},
    };
    // ASSERT stops the test before the loop could read past six items if a table's length changed.
    ASSERT_EQ(windowItemCount(), 6);
    ASSERT_EQ(colorMapItemCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(windowItem(i).label, windows[i].label);
        EXPECT_EQ(windowPicturePath(i), QLatin1String(windows[i].picture));
        EXPECT_STREQ(colorMapItem(i).label, maps[i].label);
        EXPECT_EQ(colorMapPicturePath(i), QLatin1String(maps[i].picture));
    }
    // Outside the lists: the first item.
    EXPECT_EQ(windowPicturePath(6), QLatin1String(windows[0].picture));
    // Below zero the colour maps also give the first item's picture, as the windows do past their
    // end.
    EXPECT_EQ(colorMapPicturePath(-1), QLatin1String(maps[0].picture));
}
