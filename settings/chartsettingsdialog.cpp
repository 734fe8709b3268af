/*
 * Edits how the energy, pitch and spectrogram charts look and keeps those choices in the settings
 * store. readSettings copies the store into the fields the getters return and into the widgets.
 * save writes every widget back, syncs, reads the store again and accepts; restore writes the
 * defaults, syncs and reads again without closing. A colour button keeps its colour in its
 * palette's Button colour, which changeColor edits and save stores by name. Only the compression
 * slider updates its field while it moves.
 */
#include "settings/chartsettingsdialog.h"

#include "settings/indexmaps.h"
#include "settings/settingskeys.h"
#include "settings/settingsmanager.h"
#include "settings/storedvalue.h"
#include "ui_chartsettingsdialog.h"

#include <QColor>
#include <QColorDialog>
#include <QPixmap>
#include <QPointer>
#include <QSettings>

namespace {

const char kBlack[] = "#000000";
// When read from the store, line widths are held to 1 .. 10 and the compression factor to -100 ..
// 100.
const int kLineWidthMin = 1;
const int kLineWidthMax = 10;
const int kMuLawMin = -100;
const int kMuLawMax = 100;

// A colour button's colour is its palette's Button colour: what changeColor
// presets and what save stores.
void setButtonColor(QWidget *button, const QColor &colour)
{
    QPalette palette = button->palette();
    // The brush is set for every colour group, so the colour stays the same whether the window is
    // active, inactive or disabled.
    palette.setBrush(QPalette::All, QPalette::Button, QBrush(colour, Qt::SolidPattern));
    button->setAutoFillBackground(true);
    button->setPalette(palette);
    button->update();
}

// The stored name as it is; one that names no colour reads as black.
QString storedColorName(const QSettings *settings, const QString &key)
{
    // A missing key also reads as black, while a valid name such as "#ff0000" comes back
    // unchanged.
    const QString name = settings->value(key, QString::fromLatin1(kBlack)).toString();
    return QColor(name).isValid() ? name : QString::fromLatin1(kBlack);
}

QString boldNumber(int value)
{
    // Rich text for the value label: 25 gives "<b>25</b>".
    return QStringLiteral("<b>%1</b>").arg(value);
}

} // namespace

ChartSettingsDialog::ChartSettingsDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ChartSettingsDialog)
{
    ui->setupUi(this);
    connect(ui->spectrogramColorMap, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ChartSettingsDialog::showColorMap);
    connect(ui->restoreButton, &QPushButton::clicked, this, &ChartSettingsDialog::restore);
    connect(ui->closeButton, &QPushButton::clicked, this, &ChartSettingsDialog::reject);
    connect(ui->saveButton, &QPushButton::clicked, this, &ChartSettingsDialog::save);
    // Both colour buttons share one slot, which tells them apart by sender().
    connect(ui->energyColor, &QPushButton::clicked, this, &ChartSettingsDialog::changeColor);
    connect(ui->pitchColor, &QPushButton::clicked, this, &ChartSettingsDialog::changeColor);
    connect(ui->muLaw, &QSlider::valueChanged, this, &ChartSettingsDialog::muLawValueChanged);
    readSettings();
}

ChartSettingsDialog::~ChartSettingsDialog()
{
    // ui is owned by the dialog and freed with it.
    delete ui;
}

QSlider *ChartSettingsDialog::muLawSlider() const
{
    // Hands out the slider itself, so a caller can connect to its live changes before any save.
    return ui->muLaw;
}

void ChartSettingsDialog::readSettings()
{
    SettingsManager manager;
    const QSettings *s = manager.settings();

    // The tab is read with 0 as its default and the tab widget's count as its bound.
    const int tab = storedIndex(s, SettingsKeys::ChartCurrentTab, 0, ui->tabWidget->count());
    ui->tabWidget->setCurrentIndex(tab);

    m_energyLineColor = storedColorName(s, SettingsKeys::ChartEnergyLineColor);
    ui->energyColor->setStyleSheet(styleSheet());
    setButtonColor(ui->energyColor, QColor(m_energyLineColor));
    // A stored width outside 1 .. 10 is held to that range, and a missing one reads as 1.
    m_energyLineWidth = storedInt(s, SettingsKeys::ChartEnergyLineWidth, 1, kLineWidthMin, kLineWidthMax);
    ui->energyLineWidth->setValue(m_energyLineWidth);
    // Axes default to off and grids to on, as the member initialisers and restore have them.
    m_energyXAxis = s->value(SettingsKeys::ChartEnergyXAxis, 0).toBool();
    m_energyYAxis = s->value(SettingsKeys::ChartEnergyYAxis, 0).toBool();
    m_energyXGrid = s->value(SettingsKeys::ChartEnergyXGrid, 1).toBool();
    m_energyYGrid = s->value(SettingsKeys::ChartEnergyYGrid, 1).toBool();
    ui->energyXAxis->setChecked(m_energyXAxis);
    ui->energyYAxis->setChecked(m_energyYAxis);
    ui->energyXGrid->setChecked(m_energyXGrid);
    ui->energyYGrid->setChecked(m_energyYGrid);

    m_pitchLineColor = storedColorName(s, SettingsKeys::ChartPitchLineColor);
    ui->pitchColor->setStyleSheet(styleSheet());
    setButtonColor(ui->pitchColor, QColor(m_pitchLineColor));
    m_pitchLineWidth = storedInt(s, SettingsKeys::ChartPitchLineWidth, 1, kLineWidthMin, kLineWidthMax);
    ui->pitchLineWidth->setValue(m_pitchLineWidth);
    m_pitchXAxis = s->value(SettingsKeys::ChartPitchXAxis, 0).toBool();
    m_pitchYAxis = s->value(SettingsKeys::ChartPitchYAxis, 0).toBool();
    m_pitchXGrid = s->value(SettingsKeys::ChartPitchXGrid, 1).toBool();
    m_pitchYGrid = s->value(SettingsKeys::ChartPitchYGrid, 1).toBool();
    ui->pitchXAxis->setChecked(m_pitchXAxis);
    ui->pitchYAxis->setChecked(m_pitchYAxis);
    ui->pitchXGrid->setChecked(m_pitchXGrid);
    ui->pitchYGrid->setChecked(m_pitchYGrid);

    // A text that names no item leaves the current item as it is.
    const QString colorMap =
        s->value(SettingsKeys::ChartSpectrogramColorMap, QString::fromLatin1(colorMapItem(0).label)).toString();
    // The colour map is stored by its list text, not by its index, so it is looked up by text
    // here.
    const int colorMapIndex = ui->spectrogramColorMap->findText(colorMap);
    if (colorMapIndex >= 0)
        ui->spectrogramColorMap->setCurrentIndex(colorMapIndex);
    // The field is taken from the combo box, so it holds whichever item is current, whether or not
    // the text was found.
    m_spectrogramColorMap = ui->spectrogramColorMap->currentIndex();
    // Called directly: setCurrentIndex signals only when the index changes, so a stored map equal
    // to the current item would otherwise not refresh the preview.
    showColorMap(m_spectrogramColorMap);

    m_spectrogramXAxis = s->value(SettingsKeys::ChartSpectrogramXAxis, 1).toBool();
    m_spectrogramYAxis = s->value(SettingsKeys::ChartSpectrogramYAxis, 1).toBool();

    m_muLaw = storedInt(s, SettingsKeys::ChartMuLaw, 0, kMuLawMin, kMuLawMax);
    // Set directly for the same reason, since setValue emits valueChanged only when the value
    // changes.
    ui->valueLabel->setText(boldNumber(m_muLaw));
    ui->muLaw->setValue(m_muLaw);

    ui->spectrogramXAxis->setChecked(m_spectrogramXAxis);
    ui->spectrogramYAxis->setChecked(m_spectrogramYAxis);
}

void ChartSettingsDialog::save()
{
    {
        // The block ends this manager, after sync has written everything, before readSettings
        // opens its own.
        SettingsManager manager;
        QSettings *s = manager.settings();
        s->setValue(SettingsKeys::ChartCurrentTab, ui->tabWidget->currentIndex());
        // Stores the colour the button shows as a "#rrggbb" name, which storedColorName accepts on
        // read.
        s->setValue(SettingsKeys::ChartEnergyLineColor,
                    ui->energyColor->palette().color(QPalette::Button).name());
        s->setValue(SettingsKeys::ChartEnergyLineWidth, ui->energyLineWidth->value());
        s->setValue(SettingsKeys::ChartEnergyXAxis, ui->energyXAxis->isChecked());
        s->setValue(SettingsKeys::ChartEnergyYAxis, ui->energyYAxis->isChecked());
        s->setValue(SettingsKeys::ChartEnergyXGrid, ui->energyXGrid->isChecked());
        s->setValue(SettingsKeys::ChartEnergyYGrid, ui->energyYGrid->isChecked());
        s->setValue(SettingsKeys::ChartPitchLineColor,
                    ui->pitchColor->palette().color(QPalette::Button).name());
        s->setValue(SettingsKeys::ChartPitchLineWidth, ui->pitchLineWidth->value());
        s->setValue(SettingsKeys::ChartPitchXAxis, ui->pitchXAxis->isChecked());
        s->setValue(SettingsKeys::ChartPitchYAxis, ui->pitchYAxis->isChecked());
        s->setValue(SettingsKeys::ChartPitchXGrid, ui->pitchXGrid->isChecked());
        s->setValue(SettingsKeys::ChartPitchYGrid, ui->pitchYGrid->isChecked());
        // The map is saved by its text, which is how readSettings finds it.
        s->setValue(SettingsKeys::ChartSpectrogramColorMap, ui->spectrogramColorMap->currentText());
        s->setValue(SettingsKeys::ChartSpectrogramXAxis, ui->spectrogramXAxis->isChecked());
        s->setValue(SettingsKeys::ChartSpectrogramYAxis, ui->spectrogramYAxis->isChecked());
        s->setValue(SettingsKeys::ChartMuLaw, ui->muLaw->value());
        manager.sync();
    }
    // Reading back updates the fields the getters return, so the caller sees the saved values once
    // the dialog is accepted.
    readSettings();
    accept();
}

void ChartSettingsDialog::restore()
{
    {
        // ChartCurrentTab is not written here, so readSettings returns to the tab last saved.
        SettingsManager manager;
        QSettings *s = manager.settings();
        // The flags go in as the ints 0 and 1; they read back as Save's bools do.
        s->setValue(SettingsKeys::ChartEnergyLineColor, QString::fromLatin1(kBlack));
        s->setValue(SettingsKeys::ChartEnergyLineWidth, 1);
        s->setValue(SettingsKeys::ChartEnergyXAxis, 0);
        s->setValue(SettingsKeys::ChartEnergyYAxis, 0);
        s->setValue(SettingsKeys::ChartEnergyXGrid, 1);
        s->setValue(SettingsKeys::ChartEnergyYGrid, 1);
        s->setValue(SettingsKeys::ChartPitchLineColor, QString::fromLatin1(kBlack));
        s->setValue(SettingsKeys::ChartPitchLineWidth, 1);
        s->setValue(SettingsKeys::ChartPitchXAxis, 0);
        s->setValue(SettingsKeys::ChartPitchYAxis, 0);
        s->setValue(SettingsKeys::ChartPitchXGrid, 1);
        s->setValue(SettingsKeys::ChartPitchYGrid, 1);
        // Item 0's label, the same default that readSettings uses.
        s->setValue(SettingsKeys::ChartSpectrogramColorMap, QString::fromLatin1(colorMapItem(0).label));
        s->setValue(SettingsKeys::ChartSpectrogramXAxis, 1);
        s->setValue(SettingsKeys::ChartSpectrogramYAxis, 1);
        s->setValue(SettingsKeys::ChartMuLaw, 0);
        manager.sync();
    }
    // The dialog stays open, and its fields now hold the defaults.
    readSettings();
}

void ChartSettingsDialog::changeColor()
{
    // Any other sender, or none, leaves the colours as they are.
    auto *button = qobject_cast<QPushButton *>(sender());
    if (button != ui->energyColor && button != ui->pitchColor)
        return;
    // Guarded: the chart dialog may go while the colour dialog is open, and
    // it takes its children with it.
    QPointer<QColorDialog> dialog = new QColorDialog(this);
    dialog->setCurrentColor(button->palette().color(QPalette::Button));
    const int result = dialog->exec();
    // The result of exec is kept before this check, because the guard turns null once the colour
    // dialog is gone.
    if (!dialog)
        return;
    if (result == QDialog::Accepted)
        setButtonColor(button, dialog->currentColor());
    // Deleted here rather than left to its parent, so repeated picks do not pile up colour dialogs
    // under this one.
    delete dialog;
}

void ChartSettingsDialog::showColorMap(int index)
{
    // colorMapPicturePath falls back to item 0 for an index out of range, so -1 from an empty list
    // still shows the first item's picture.
    const QPixmap picture(colorMapPicturePath(index));
    // A picture that fails to load clears the label rather than keeping the last map shown.
    if (picture.isNull()) {
        ui->colormapImage->clear();
        return;
    }
    // The picture is stretched to the label's size without keeping its aspect ratio.
    ui->colormapImage->setPixmap(
        picture.scaled(ui->colormapImage->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void ChartSettingsDialog::muLawValueChanged(int currentValue)
{
    // This is the one field that changes before save; its getter follows the slider at once.
    m_muLaw = currentValue;
    ui->valueLabel->setText(boldNumber(currentValue));
}
