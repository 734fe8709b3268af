// The embedded translations: what the sources hold, what the compiled
// files answer, and the window in Spanish.
#include "app/aboutapp.h"
#include "app/calibrationsource.h"
#include "app/chartreport.h"
#include "app/levelthresholddetector.h"
#include "app/mainwindow.h"
#include "settings/chartsettingsdialog.h"
#include "window_support.h"

#include <QAction>
#include <QAudioBuffer>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <QFile>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QResource>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <memory>

using namespace windowtest;

namespace {

// One message of a translation source: its source text, and whether its translation counts as
// finished. A translation counts as finished only if it is not marked unfinished and its text is
// not empty.
struct Message {
    QString source;
    bool translated;
};

// context -> messages of a .ts file in the resource tree.
QMap<QString, QVector<Message>> readTs(const QString &path)
{
    // Maps each context name to its messages in file order. QMap keeps its keys sorted, so keys()
    // of two maps can be compared directly as lists.
    QMap<QString, QVector<Message>> contexts;
    QFile f(path);
    // A file that cannot be opened is a non-fatal failure. The empty map returned then makes the
    // callers' key and count checks fail, rather than stopping the test here.
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot open " << path.toStdString();
        return contexts;
    }
    QXmlStreamReader xml(&f);
    QString context;
    // One Message is reused for the whole file. A <source> element sets its text, and the
    // <translation> element that follows sets its flag and appends a copy. So each message depends
    // on its source coming before its translation.
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // Every element named "name" starts a new context. The bare index inserts an empty entry,
        // so a context that holds no messages still appears among the keys.
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
            contexts[context];
        } else if (xml.name() == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // A translation marked unfinished is untranslated even if it has text. Because of the
            // short-circuit, its text is not even read; an unmarked but empty translation is also
            // untranslated.
            const bool unfinished = xml.attributes().value("type") == QLatin1String("unfinished");
            message.translated = !unfinished && !xml.readElementText().isEmpty();
            contexts[context].append(message);
        }
    }
    // A parse error fails the test but still returns what was read, so the checks that follow
    // report what is missing.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return contexts;
}

TEST(TranslationsTest, SpanishSourceHoldsEveryContextAndMessage)
{
    const auto contexts = readTs(":/quel_es.ts");
    // Each pair is the number of messages in the context, then how many of them Spanish
    // translates. For example, MainWindow has 83 messages with 66 translated, so 17 are left
    // unfinished.
    const QMap<QString, QPair<int, int>> expected = {
        {"MainWindow", {83, 66}},      {"ChartSettingsDialog", {21, 7}}, {"FolderWidget", {12, 11}},
        {"AboutApp", {11, 4}},         {"ControlWidget", {3, 2}},        {"LevelThreSholdDetector", {6, 6}},
        {"FolderListView", {1, 0}},    {"RecorderCalibrationSource", {1, 1}},
        {"Recorder", {29, 29}},        {"WavReader", {6, 6}},
    };
    // Comparing the sorted key lists catches a context that is missing, extra or misspelled, such
    // as a renamed LevelThreSholdDetector.
    EXPECT_EQ(contexts.keys(), expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QVector<Message> messages = contexts.value(it.key());
        int translated = 0;
        for (const Message &m : messages)
            translated += m.translated;
        EXPECT_EQ(messages.size(), it.value().first);
        EXPECT_EQ(translated, it.value().second);
    }
    // The English source lists the same messages, none translated.
    const auto english = readTs(":/quel_en.ts");
    // The English source must carry the same contexts. Its messages are only listed and never
    // translated, so every text stays as written.
    EXPECT_EQ(english.keys(), expected.keys());
    for (const auto &messages : english)
        for (const Message &m : messages)
            EXPECT_FALSE(m.translated) << m.source.toStdString();
}

TEST(TranslationsTest, CompiledFilesSitAtTheRootStoredAsTheTreeSays)
{
    // The compiled .qm files are expected uncompressed, and the .ts sources zlib-compressed, in
    // the resource tree.
    struct Entry { const char *path; bool zlib; } entries[] = {
        {":/quel_es.qm", false}, {":/quel_en.qm", false}, {":/quel_es.ts", true}, {":/quel_en.ts", true},
    };
    for (const Entry &e : entries) {
        SCOPED_TRACE(e.path);
        QResource r(QString::fromLatin1(e.path));
        ASSERT_TRUE(r.isValid());
        EXPECT_EQ(r.compressionAlgorithm(), e.zlib ? QResource::ZlibCompression : QResource::NoCompression);
    }
    QTranslator english;
    ASSERT_TRUE(english.load(":/quel_en.qm"));
    // The English translator loads but holds no messages, so English texts come straight from the
    // sources.
    EXPECT_TRUE(english.isEmpty());
}

TEST(TranslationsTest, SpanishAnswersTheTellingPairsAndLeavesTheRest)
{
    QTranslator es;
    ASSERT_TRUE(es.load(":/quel_es.qm"));
    // An empty translation expects translate() to give an empty string, which is what it returns
    // for a message the file lacks. Those rows check that the text stays English in the compiled
    // file.
    struct Pair { const char *context, *source, *translation; } pairs[] = {
        {"MainWindow", "%1 ms of 40 ms", "%1 ms de 40 ms"},
        {"MainWindow", "Accept", "Aceptar"},
        {"MainWindow", "Overview", "Informe"},
        {"MainWindow", "Energy  Chart", "Gráfica Energética"},
        {"MainWindow", "Frequency (Hz)", "Frecuencia (Hz):"},
        {"MainWindow", "QLV", "Quelvo Studio"},
        {"MainWindow", "About QLV", "Sobre Quelvo Studio"},
        {"MainWindow", "File", "Archivo"},
        {"MainWindow", "Settings", "Configuración"},
        {"MainWindow", "Language", "Idioma"},
        {"MainWindow", "View", "Ver"},
        {"MainWindow", "Help", "Ayuda"},
        {"FolderWidget", "File %1 loaded", "Archivo %1 cargado"},
        {"LevelThreSholdDetector", "Level Dector", "Detector de nivel"},
        {"ChartSettingsDialog", "Restore", "Restaurar"},
        // The report's, the chart menu's and the level detector's messages.
        {"MainWindow", "Chart not available: ", "Gráfica no disponible: "},
        {"MainWindow", "The chart could not be saved to %1.", "No se pudo guardar la gráfica en %1."},
        {"LevelThreSholdDetector",
         "The audio input could not be recorded, so no level could be measured; the dials are unchanged.\n%1",
         "No se pudo grabar la entrada de audio, así que no se pudo medir ningún nivel; los diales no han "
         "cambiado.\n%1"},
        {"RecorderCalibrationSource", "No temporary file can be made for the calibration recording in %1.",
         "No se puede crear un archivo temporal para la grabación de calibración en %1."},
        // Texts of rare paths: skipped audio, a failed recording or playback.
        {"MainWindow", "%1 blocks dropped", "%1 bloques descartados"},
        {"MainWindow", "%1 ms of audio missed", "%1 ms de audio perdidos"},
        {"Recorder", "Recording into %1 failed: %2", "Falló la grabación en %1: %2"},
        {"Recorder", "no space is left on the device", "no queda espacio en el dispositivo"},
        {"Recorder",
         "At least %1 s of audio were lost while recording into %2: more came at once than the capture holds "
         "(%3 s). The file is that much shorter; the charts show the gaps.",
         "Se perdieron al menos %1 s de audio al grabar en %2: llegó de una vez más de lo que la captura retiene "
         "(%3 s). El archivo es más corto en esa misma medida; las gráficas muestran los huecos."},
        {"WavReader", "Playback of %1 could not start: the audio output is not available.",
         "La reproducción de %1 no pudo comenzar: la salida de audio no está disponible."},
        // No entry: these stay in English.
        {"MainWindow", "Quelvo Studio", ""},
        {"MainWindow", "Sorry", ""},
        {"MainWindow", "Not implemented yet. Work in progress.", ""},
        {"MainWindow", "Terminal", ""},
        {"MainWindow", "Error", ""},
        {"MainWindow", "Ctrl+R", ""},
        {"FolderListView", "No supported files founded", ""},
        {"ProcessSettingsDialog", "Processing Settings", ""},
    };
    // The comparison is exact, so the punctuation and accents of each translation must match byte
    // for byte.
    for (const Pair &p : pairs)
        EXPECT_EQ(es.translate(p.context, p.source), QString::fromUtf8(p.translation)) << p.source;
}

// Every text the sources pass to tr(), as lupdate finds it at build time,
// also those of paths no other test walks (skipped audio, a failed
// recording). Each is in both translation sources; the Spanish source
// translates it unless it marks it unfinished on purpose, and those are
// counted per context above, so a new text cannot join them unnoticed.
TEST(TranslationsTest, EveryTextOfTheSourcesIsInBothTranslationSources)
{
    // The build's own extraction of every tr() text, read the same way as the two shipped sources.
    const auto extracted = readTs(QString::fromUtf8(QUELVO_EXTRACTED_TS));
    const auto spanish = readTs(":/quel_es.ts");
    const auto english = readTs(":/quel_en.ts");
    // Reduces a context's messages to the set of their source texts, dropping the translation
    // flags.
    const auto sources = [](const QVector<Message> &messages) {
        QSet<QString> s;
        for (const Message &m : messages)
            s.insert(m.source);
        return s;
    };
    // By design without an entry: the processing and recorder dialogs, and
    // the window title and the language box.
    const QSet<QString> contextsWithout = {"ProcessSettingsDialog", "RecorderSettingsDialog"};
    const QSet<QString> windowTextsWithout = {"Quelvo Studio", "Sorry", "Not implemented yet. Work in progress."};

    int checked = 0;
    for (auto it = extracted.begin(); it != extracted.end(); ++it) {
        const QString &context = it.key();
        const QSet<QString> es = sources(spanish.value(context));
        const QSet<QString> en = sources(english.value(context));
        for (const Message &m : it.value()) {
            // A text counts as by design without an entry if its whole context has none, or if it
            // is one of the MainWindow texts listed above.
            const bool without = contextsWithout.contains(context)
                || (context == "MainWindow" && windowTextsWithout.contains(m.source));
            SCOPED_TRACE((context + ": " + m.source).toStdString());
            // Texts without an entry must be absent from the Spanish source; the English source is
            // not checked for them.
            if (without) {
                EXPECT_FALSE(es.contains(m.source));
                continue;
            }
            ++checked;
            EXPECT_TRUE(es.contains(m.source));
            EXPECT_TRUE(en.contains(m.source));
        }
    }
    // The loop passes vacuously on an empty or failed extraction. This lower bound makes such a
    // run fail.
    EXPECT_GT(checked, 120);

    // The extraction sees the rare paths, and Spanish translates them.
    const std::pair<const char *, const char *> rare[] = {
        {"MainWindow", "%1 blocks dropped"},
        {"MainWindow", "%1 ms of audio missed"},
        {"Recorder", "The recorder is not set up."},
        {"Recorder", "the codec %1 cannot be stored in the container %2"},
        {"WavReader", "Playback of %1 could not start: the audio output is not available."},
    };
    for (const auto &r : rare) {
        SCOPED_TRACE(r.second);
        // Each rare text must both be extracted and carry a finished Spanish translation, so an
        // untranslated rare path cannot hide among the unfinished counts.
        EXPECT_TRUE(sources(extracted.value(r.first)).contains(r.second));
        bool translated = false;
        for (const Message &m : spanish.value(r.first))
            translated |= m.source == QLatin1String(r.second) && m.translated;
        EXPECT_TRUE(translated);
    }
}

// Records every text the code asks to translate.
class RecordingTranslator : public QTranslator
{
public:
    // Records the context and source of every lookup and returns a null string, so each caller
    // falls back to its source text and the widgets stay in English.
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        // The map is mutable because translate() is const.
        asked[QString::fromLatin1(context)].insert(QString::fromUtf8(source));
        return QString();
    }
    // Reports messages present, where a QTranslator with nothing loaded reports itself empty.
    bool isEmpty() const override { return false; }
    mutable QMap<QString, QSet<QString>> asked;
};

// Byte for byte: every text the forms and slots of these classes pass to
// tr() is a source of the Spanish file, so none silently stays English.
TEST(TranslationsTest, EveryTextTheWindowAsksForIsInTheSpanishSource)
{
    clearStore();
    RecordingTranslator recorder;
    // Installed before any widget is built, so the texts their constructors ask for are recorded
    // too.
    QCoreApplication::installTranslator(&recorder);
    {
        MainWindow window;
        // A language change makes the window ask again for the texts it sets when retranslating,
        // beyond those of its form.
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(&window, &change);
        AboutApp about;
        ChartSettingsDialog chart;
    }
    // Removed only after the three widgets have been destroyed at the end of the block.
    QCoreApplication::removeTranslator(&recorder);

    const auto contexts = readTs(":/quel_es.ts");
    // Texts that by design have no entry.
    const QSet<QString> without = {"Quelvo Studio", "Sorry", "Not implemented yet. Work in progress."};
    int checked = 0;
    for (auto it = recorder.asked.begin(); it != recorder.asked.end(); ++it) {
        // Contexts the Spanish source does not hold are skipped, such as dialogs without entries
        // by design.
        if (!contexts.contains(it.key()))
            continue;
        QSet<QString> sources;
        for (const Message &m : contexts.value(it.key()))
            sources.insert(m.source);
        for (const QString &text : it.value()) {
            if (it.key() == "MainWindow" && without.contains(text))
                continue;
            ++checked;
            EXPECT_TRUE(sources.contains(text)) << it.key().toStdString() << ": " << text.toStdString();
        }
    }
    // A lower bound again, so that a recorder which saw almost nothing cannot pass.
    EXPECT_GT(checked, 40);
    EXPECT_TRUE(recorder.asked.contains("AboutApp"));
    EXPECT_TRUE(recorder.asked.contains("ChartSettingsDialog"));
}

// A source that starts and then gives what the test makes it give.
class GivenSource : public CalibrationSource
{
public:
    // Run from start(), so each case decides what the source emits once the detector starts it.
    std::function<void(GivenSource &)> onStart;
    void start() override
    {
        if (onStart)
            onStart(*this);
    }
    void stop() override {}
    // Lets a case emit a buffer or a failure as if it came from a real input.
    void deliver(const QAudioBuffer &b) { emit bufferReady(b); }
    void fail(const QString &why) { emit failed(why); }
};

// The messages of failures: those of the report and the chart menu, and
// those of a measurement that gets no sound, only silence, or a failed input.
TEST(TranslationsTest, EveryFailureMessageOfTheReportAndTheLevelDetectorIsInTheSpanishSource)
{
    RecordingTranslator recorder;
    QCoreApplication::installTranslator(&recorder);
    // Collects every message shown, from the report's handler and from each detector case. The
    // count of nine is checked below.
    QStringList said;
    {
        QWidget window;
        ChartReport report(&window);
        report.setMessageHandler([&said](const QString &text) { said << text; });
        QCustomPlot chart;
        chart.resize(120, 80);
        // Each of these report calls takes a failure path: a null chart, an unsupported extension,
        // a null chart with a good extension, a folder that does not exist, a PDF into that
        // folder, and a preview with no output file name.
        report.copy(nullptr);
        report.exportTo(&chart, QStringLiteral("chart.txt"), QString());
        report.exportTo(nullptr, QStringLiteral("chart.png"), QString());
        report.exportTo(&chart, QStringLiteral("/nonexistent-folder/chart.png"), QString());
        QPrinter named(QPrinter::ScreenResolution);
        named.setOutputFormat(QPrinter::PdfFormat);
        named.setOutputFileName(QStringLiteral("/nonexistent-folder/report.pdf"));
        report.printReport(&named, ReportValues());
        QPrinter unnamed(QPrinter::ScreenResolution);
        unnamed.setOutputFormat(QPrinter::PdfFormat);
        unnamed.setOutputFileName(QString());
        report.printPreviewPages(&unnamed);
        // Built with no charts, only for the texts it asks to translate; the document itself is
        // discarded.
        reportDocument(ReportCharts(), ReportValues());

        // 8000 Hz mono with 16-bit samples is 16000 bytes a second, so the 64000-byte buffer below
        // holds four seconds.
        QAudioFormat format;
        format.setCodec("audio/pcm");
        format.setSampleRate(8000);
        format.setChannelCount(1);
        format.setSampleSize(16);
        format.setSampleType(QAudioFormat::SignedInt);
        format.setByteOrder(QAudioFormat::LittleEndian);
        // Three inputs: one that never delivers, one that fails with a reason, and one that gives
        // only silence.
        const std::function<void(GivenSource &)> gives[] = {
            [](GivenSource &) {},
            [](GivenSource &s) { s.fail(QStringLiteral("gone")); },
            [format](GivenSource &s) {
                // Four seconds of digital silence in one buffer.
                s.deliver(QAudioBuffer(QByteArray(8000 * 4 * 2, '\0'), format));
            },
        };
        for (const auto &give : gives) {
            auto *source = new GivenSource;
            source->onStart = give;
            LevelThreSholdDetector detector(source);
            // A short first-buffer timeout lets the case that delivers nothing end quickly,
            // instead of waiting out the measurement.
            detector.setFirstBufferTimeout(10);
            // The tool button starts the measurement, which calls start() on the given source.
            detector.findChild<QToolButton *>("toolButton")->click();
            // A bound only: each case ends on a message, a measurement of
            // four seconds' audio at the latest.
            waitFor([&detector] { return !detector.message().isEmpty(); }, 30000);
            said << detector.message();
        }
    }
    QCoreApplication::removeTranslator(&recorder);
    EXPECT_EQ(said.size(), 9) << said.join("\n").toStdString();

    const auto contexts = readTs(":/quel_es.ts");
    // Stricter than the tests above: every text asked for in these two contexts must be
    // translated, not merely listed.
    for (const char *context : {"MainWindow", "LevelThreSholdDetector"}) {
        SCOPED_TRACE(context);
        QSet<QString> translated;
        for (const Message &m : contexts.value(context))
            if (m.translated)
                translated.insert(m.source);
        // Without any lookups in a context, the loop below would check nothing, so the test stops
        // here.
        ASSERT_TRUE(recorder.asked.contains(context));
        for (const QString &text : recorder.asked.value(context)) {
            // Untranslated by design: the box title.
            if (text == "Error")
                continue;
            EXPECT_TRUE(translated.contains(text)) << text.toStdString();
        }
    }
}

TEST(TranslationsTest, TheStoredLanguageNamesTheMenusLanguage)
{
    // A null entry stores nothing. A Spanish name, with or without the .qm suffix, gives Spanish
    // menus. Any other stored value, even a path, gives English.
    struct Case { const char *stored; QStringList menus; } cases[] = {
        {nullptr, {"File", "Settings", "View", "Help"}},
        {"quel_es.qm", {"Archivo", "Configuración", "Ver", "Ayuda"}},
        {"quel_es", {"Archivo", "Configuración", "Ver", "Ayuda"}},
        {"quel_en.qm", {"File", "Settings", "View", "Help"}},
        {"../../etc/passwd", {"File", "Settings", "View", "Help"}},
        // A later window is English again: the Spanish translator went with
        // the window that installed it.
        {nullptr, {"File", "Settings", "View", "Help"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "default");
        // The store is cleared for every case, so a language stored by an earlier case does not
        // carry over.
        clearStore();
        if (c.stored) {
            rawStore().setValue(SettingsKeys::MainWindowLanguage, QString::fromLatin1(c.stored));
            // Written out before the window is built, because the window reads the language while
            // it starts.
            rawStore().sync();
        }
        MainWindow window;
        // The window applies the stored language through a posted event, so the menus are read
        // only after it is delivered.
        testsupport::deliverPostedEvents(); // the posted language change
        EXPECT_EQ(menuTitles(window.menuBar()), c.menus);
        // The title has no Spanish entry, so it stays the same in both languages.
        EXPECT_EQ(window.windowTitle(), "Quelvo Studio");
        auto *language = window.findChild<QMenu *>("menuLanguage");
        ASSERT_NE(language, nullptr);
        // The first menu's title tells which language is expected.
        EXPECT_EQ(language->title(), c.menus[0] == "File" ? "Language" : "Idioma");
        if (c.menus[0] != "File") {
            EXPECT_EQ(window.findChild<QAction *>("actionShowEnergy")->text(), "Gráfica Energética");
            // "Terminal" has no entry either, so the action keeps its English text inside the
            // Spanish menus.
            EXPECT_EQ(window.findChild<QAction *>("actionShowTerminal")->text(), "Terminal");
            // Built before the translation: the about dialog stays English.
            for (QWidget *w : QApplication::topLevelWidgets()) {
                // Any about dialog already open was built before the translation and is checked to
                // have kept its English title.
                if (auto *about = qobject_cast<AboutApp *>(w)) {
                    EXPECT_EQ(about->windowTitle(), "About");
                }
            }
        }
    }
}

} // namespace
