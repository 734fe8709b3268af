/*
 * Checks the ControlWidget form: the ranges, names and starting values of its pitchLevel,
 * pitchTolerance and compressionFactor controls, and when the two value labels get their text.
 * Each case builds a new widget and sets values directly through the controls it returns. Labels
 * are found by object name. They are expected to stay empty until a control's value actually
 * changes.
 */
#include "app/controlwidget.h"

#include <QDial>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

// A missing label yields "<missing>", which matches no expected text, so a renamed label fails the
// comparison instead of being dereferenced as null.
QString labelText(const ControlWidget &w, const char *name)
{
    const QLabel *label = w.findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

TEST(ControlWidget, RangesAfterConstruction)
{
    ControlWidget w;
    struct Range {
        QAbstractSlider *control;
        int minimum, maximum, pageStep;
    };
    // pitchLevel's page step is compared with a default QDial's, so the check follows the Qt
    // default; the other two controls have fixed numbers.
    const Range ranges[] = {
        {w.pitchLevel(), -90, 30, QDial().pageStep()},
        {w.pitchTolerance(), 0, 100, 10},
        {w.compressionFactor(), -100, 100, 1},
    };
    for (const Range &r : ranges) {
        // Names the control in each failure message, since the loop alone would not show which row
        // failed.
        SCOPED_TRACE(r.control->objectName().toStdString());
        EXPECT_EQ(r.control->minimum(), r.minimum);
        EXPECT_EQ(r.control->maximum(), r.maximum);
        EXPECT_EQ(r.control->pageStep(), r.pageStep);
        EXPECT_EQ(r.control->value(), 0);
    }
    EXPECT_EQ(w.pitchLevel()->objectName(), "pitchLevel");
    EXPECT_EQ(w.pitchTolerance()->objectName(), "pitchTolerance");
    EXPECT_EQ(w.compressionFactor()->objectName(), "compressionFactor");
    EXPECT_TRUE(w.compressionFactor()->hasTracking());
    EXPECT_EQ(w.compressionFactor()->orientation(), Qt::Horizontal);
    EXPECT_EQ(w.objectName(), "ControlWidget");
    EXPECT_EQ(w.windowTitle(), "Form");
    // Nothing fired during construction: both value labels are empty.
    EXPECT_EQ(labelText(w, "levelValue"), "");
    EXPECT_EQ(labelText(w, "toleranceValue"), "");
    EXPECT_EQ(labelText(w, "label"),
              "<html><head/><body><p><span style=\" font-size:10pt; font-weight:600;\">Level</span>"
              "</p></body></html>");
    EXPECT_EQ(labelText(w, "label_2"),
              "<html><head/><body><p><span style=\" font-size:10pt; font-weight:600;\">Tolerance"
              "</span></p></body></html>");
}

TEST(ControlWidget, ValueLabelsFollowTheirDial)
{
    struct Case {
        bool level;
        int set;
        const char *levelText;
        const char *toleranceText;
    };
    // Each case sets one control on a fresh widget and is clamped first: -100 on level (-90..30)
    // becomes -90 and shows "-90 dB". -5 on tolerance (0..100) becomes 0, its current value, so
    // its label stays empty.
    const Case cases[] = {
        {true, -80, "-80 dB", ""},
        {false, 30, "", "30 %"},
        {true, -100, "-90 dB", ""}, // clamped by the dial
        {true, 99, "30 dB", ""},
        {false, 250, "", "100 %"},
        {false, -5, "", ""}, // clamped to 0, the value it holds
        {true, 0, "", ""}, // the value it already holds: no signal, no text
        {false, 0, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.level ? "level" : "tolerance").arg(c.set).toStdString());
        // A new widget for every case starts each control at 0 and keeps text from an earlier case
        // out of the labels.
        ControlWidget w;
        (c.level ? w.pitchLevel() : w.pitchTolerance())->setValue(c.set);
        EXPECT_EQ(labelText(w, "levelValue"), QString::fromLatin1(c.levelText));
        EXPECT_EQ(labelText(w, "toleranceValue"), QString::fromLatin1(c.toleranceText));
    }
}

TEST(ControlWidget, CompressionSliderChangesNoText)
{
    ControlWidget w;
    w.pitchLevel()->setValue(-20);
    w.pitchTolerance()->setValue(40);
    // The spy proves the slider really moved, so unchanged labels show its change reaches neither
    // of them.
    QSignalSpy moved(w.compressionFactor(), &QSlider::valueChanged);
    w.compressionFactor()->setValue(-60);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(w.compressionFactor()->value(), -60);
    EXPECT_EQ(labelText(w, "levelValue"), "-20 dB");
    EXPECT_EQ(labelText(w, "toleranceValue"), "40 %");
}

} // namespace
