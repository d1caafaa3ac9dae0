/*
 * Exercises the parts of the job panel one by one, without a main window or a running job. Each
 * test builds a widget, feeds it data or a Preferences object, clicks or types as a user would,
 * and then compares what is displayed with what was stored in the preferences or on disk.
 * Preferences are shared state between tests, so they are cleared before each one. The glossary
 * and instructions tests work in temporary folders and read the files back, because the panels
 * write while the user edits.
 */
#include "DoravIVA/JobPanel/GlossaryPanel.h"
#include "DoravIVA/JobPanel/JobPanel.h"
#include "DoravIVA/JobPanel/OptionsPanel.h"
#include "DoravIVA/JobPanel/ResultPanel.h"
#include "DoravIVA/JobPanel/TrackList.h"
#include "DoravIVA/JobPanel/WarningsPanel.h"
#include "DoravIVA/Model/Preferences.h"
#include "DoravIVA/Widgets/ElidedLabel.h"
#include "DoravIVA/Widgets/Notice.h"
#include "DoravIVA/Widgets/Stepper.h"
#include "DoravIVA/Widgets/ToggleSwitch.h"
#include "Support/ReadOnlyFolder.h"
#include "Support/Sandbox.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Translate/GlossaryFile.h"

#include <QApplication>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <fstream>

using namespace DoravIVA;
using namespace TalvoKit;

namespace {

// Numbers start at 1, so the text of the last listed warning also tells how many were listed
// before it.
std::vector<std::string> numberedWarnings(int count) {
    std::vector<std::string> warnings;
    for (int i = 1; i <= count; ++i)
        warnings.push_back("Aviso número " + std::to_string(i));
    return warnings;
}

SubtitleTrack track(int64_t index, std::string codec, std::string language) {
    SubtitleTrack track;
    track.index = index;
    track.relativeIndex = index - 1;
    track.codec = std::move(codec);
    track.language = std::move(language);
    // Copied from the member, because the `language` parameter was moved from on the line above.
    track.rawLanguage = track.language;
    return track;
}

} // namespace

/// The pieces of the job panel on their own: warnings, result, track list and options.
class JobPanelWidgetTests : public QObject {
    Q_OBJECT

public:
    explicit JobPanelWidgetTests(QString sandbox) : sandbox_(std::move(sandbox)) {}

private slots:
    // Qt Test calls this before every test function and again before every data row, so each one
    // starts from the default preferences and cannot see a value stored by another.
    void init() { DoravIVA::Testing::Sandbox::clearSettings(); }

    void warningsListAtMostThirtyThenCountsTheRest_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("last");
        QTest::newRow("one") << 1 << 1 << "1 aviso"
                             << "· Aviso número 1";
        QTest::newRow("two") << 2 << 2 << "2 avisos"
                             << "· Aviso número 2";
        // The limit itself: thirty warnings fill thirty lines and need no closing count.
        QTest::newRow("exactly thirty") << 30 << 30 << "30 avisos"
                                        << "· Aviso número 30";
        // One past the limit still gives 31 lines, thirty warnings plus the count of the single
        // one left out.
        QTest::newRow("thirty-one") << 31 << 31 << "31 avisos"
                                    << "… y 1 más";
        // 100 − 30 leaves 70 for the closing line, while the title keeps the full total.
        QTest::newRow("hundred") << 100 << 31 << "100 avisos"
                                 << "… y 70 más";
    }
    void warningsListAtMostThirtyThenCountsTheRest() {
        QFETCH(int, count);
        QFETCH(int, lines);
        QFETCH(QString, title);
        QFETCH(QString, last);
        WarningsPanel panel;
        panel.setWarnings(numberedWarnings(count));
        QCOMPARE(panel.titleText(), title);
        const QStringList shown = panel.listText().split('\n');
        QCOMPARE(shown.size(), lines);
        QCOMPARE(shown.last(), last);
        // The first warnings are the ones kept; the cut falls at the end of the list.
        QCOMPARE(shown.first(), "· Aviso número 1");
    }

    void warningsStartCollapsedAndUnfoldOnClick() {
        WarningsPanel panel;
        panel.setWarnings(numberedWarnings(3));
        panel.show();
        // Both states are read from the same panel, so the click is what unfolds it.
        QVERIFY(!panel.isExpanded());
        panel.disclosure()->click();
        QVERIFY(panel.isExpanded());
        QVERIFY(panel.disclosure()->text().contains("3 avisos"));
    }

    void resultShowsOnlyTheRowsThatApply() {
        ResultPanel panel;
        // Fields left out of the braces keep their defaults, and the rows for removed descriptions
        // and failed lines do not appear.
        panel.setResult({.outputPath = "/videos/película.es.mkv", .translatedCount = 12});
        QCOMPARE(panel.rowLabels(), QStringList({"Subtítulos", "Archivo"}));
        // A second result replaces the rows of the first one, and the two optional rows go between
        // the count and the file name.
        panel.setResult({.outputPath = "/videos/película.es.mkv",
                         .translatedCount = 12,
                         .removedDescriptions = 1,
                         .failedLines = 2});
        QCOMPARE(panel.rowLabels(),
                 QStringList({"Subtítulos", "Descripciones quitadas", "Sin traducir", "Archivo"}));
        QStringList texts;
        for (const auto* label : panel.findChildren<QLabel*>())
            texts << label->text();
        QVERIFY2(texts.contains("Tiempos verificados uno a uno contra el original."),
                 qPrintable(texts.join(" | "))); // said in Spanish, like the rest of the window
    }

    void trackCountFollowsThePluralRule() {
        QCOMPARE(JobPanel::trackCount(1), "1 pista de subtítulos");
        QCOMPARE(JobPanel::trackCount(2), "2 pistas de subtítulos");
        // Zero takes the plural in Spanish; the singular is for exactly one.
        QCOMPARE(JobPanel::trackCount(0), "0 pistas de subtítulos");
    }

    void bitmapRowsAreDimmedMarkedAndCannotBeChosen() {
        TrackList list;
        // The two tracks differ in codec alone, so whatever differs between their rows comes from
        // the codec.
        list.setTracks({track(2, "hdmv_pgs_subtitle", "eng"), track(3, "subrip", "eng")});
        list.show();
        // The spy has to be connected before the first click, since it records just the signals
        // emitted after its creation.
        QSignalSpy chosen(&list, &TrackList::selectionRequested);

        // Rows are looked up by the track's own index, here 2 and 3, not by their position in the
        // list.
        QWidget* bitmap = list.row(2);
        QVERIFY(bitmap != nullptr);
        auto* dim = qobject_cast<QGraphicsOpacityEffect*>(bitmap->graphicsEffect());
        QVERIFY(dim != nullptr);
        QCOMPARE(dim->opacity(), 0.3);
        QVERIFY(bitmap->findChild<QLabel*>("ocr") != nullptr);
        QCOMPARE(bitmap->findChild<QLabel*>("ocr")->text(), "necesita OCR");
        QTest::mouseClick(bitmap, Qt::LeftButton);
        // Qt delivered the click, but the row made no request; the count must still be zero before
        // the text row is tried.
        QCOMPARE(chosen.count(), 0);

        QWidget* text = list.row(3);
        QVERIFY(text->graphicsEffect() == nullptr);
        QVERIFY(text->findChild<QLabel*>("ocr") == nullptr);
        QTest::mouseClick(text, Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
        // The signal carries the track index, which is what the receiver needs to select the
        // track.
        QCOMPARE(chosen.first().first().value<int64_t>(), 3);

        // From the keyboard: only a text row takes the focus, and the space bar chooses it.
        QCOMPARE(bitmap->focusPolicy(), Qt::NoFocus);
        // StrongFocus accepts both Tab and a click, so the row can be reached without a mouse.
        QCOMPARE(text->focusPolicy(), Qt::StrongFocus);
        QTest::keyClick(text, Qt::Key_Space);
        QCOMPARE(chosen.count(), 2);

        // Disabling the list disables its rows too. The count stays at 2, one from the earlier
        // click and one from the space bar.
        list.setDisabled(true);
        QTest::mouseClick(text, Qt::LeftButton);
        QTest::keyClick(text, Qt::Key_Space);
        QCOMPARE(chosen.count(), 2);
    }

    void steppersStayInTheirRangesAndSteps_data() {
        QTest::addColumn<bool>("batch");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("oneUp");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        // The start values are the defaults of a cleared store. Batch size moves in fives, from 40
        // to 45, and concurrency in ones, from 3 to 4.
        QTest::newRow("subtitles per request") << true << 40 << 45 << 5 << 100;
        QTest::newRow("parallel requests") << false << 3 << 4 << 1 << 8;
    }
    void steppersStayInTheirRangesAndSteps() {
        QFETCH(bool, batch);
        QFETCH(int, start);
        QFETCH(int, oneUp);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        Preferences preferences;
        OptionsPanel panel(preferences);
        panel.setShowAdvanced(true);
        panel.show();
        Stepper* stepper = batch ? panel.batchSizeStepper() : panel.concurrencyStepper();
        // Reads the preference anew at each call, so the checks see what was stored and not what
        // the stepper displays.
        const auto stored = [&] { return batch ? preferences.batchSize() : preferences.concurrency(); };
        QCOMPARE(stepper->value(), start);

        stepper->incrementButton()->click();
        QCOMPARE(stored(), oneUp);
        QVERIFY(stepper->text().endsWith(": " + QString::number(oneUp)));
        // Forty clicks are more than either range needs: from 45 to 100 takes 11 steps of five. A
        // click on a button that is already disabled does nothing, so the surplus does no harm.
        for (int i = 0; i < 40; ++i)
            stepper->incrementButton()->click();
        QCOMPARE(stored(), maximum);
        QVERIFY(!stepper->incrementButton()->isEnabled());
        // The way down from 100 to 5 takes 19 steps, again well within forty clicks.
        for (int i = 0; i < 40; ++i)
            stepper->decrementButton()->click();
        QCOMPARE(stored(), minimum);
        QVERIFY(!stepper->decrementButton()->isEnabled());
        // The button disabled at the maximum has to come back once there is room above the value.
        QVERIFY(stepper->incrementButton()->isEnabled());
    }

    void storedValuesOffTheGridAreClampedAndSnapped_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("oneUp");
        // 250 is clamped to 100, and a click upwards leaves it there because 100 is the top.
        QTest::newRow("above the range") << 250 << 100 << 100;
        // −3 is raised to 5, the lowest step, and the next click gives 10.
        QTest::newRow("below the range") << -3 << 5 << 10;
        // 42 lies 2 above 40 and 3 below 45, so it goes down to 40; 43 in the next row is nearer
        // to 45.
        QTest::newRow("between steps, nearer the lower") << 42 << 40 << 45;
        QTest::newRow("between steps, nearer the upper") << 43 << 45 << 50;
        QTest::newRow("halfway rounds up") << 97 << 95 << 100;
        QTest::newRow("on the grid") << 60 << 60 << 65;
    }
    void storedValuesOffTheGridAreClampedAndSnapped() {
        QFETCH(int, stored);
        QFETCH(int, shown);
        QFETCH(int, oneUp);
        Preferences preferences;
        // Both values are stored before the panel is built, since the correction is expected to
        // happen while it is being set up.
        preferences.setBatchSize(stored);
        preferences.setConcurrency(stored);
        OptionsPanel panel(preferences);
        Stepper& batch = *panel.batchSizeStepper();
        QCOMPARE(batch.value(), shown);
        QVERIFY(batch.text().endsWith(": " + QString::number(shown)));
        // What the panel shows is what the next job uses.
        QCOMPARE(preferences.batchSize(), shown);
        // Concurrency moves in ones, so clamping is enough: 250 and 42 both become 8, and −3
        // becomes 1.
        QCOMPARE(preferences.concurrency(), std::clamp(stored, 1, 8));
        batch.incrementButton()->click();
        QCOMPARE(preferences.batchSize(), oneUp);
    }

    void optionsWriteThePreferencesAtOnce() {
        Preferences preferences;
        OptionsPanel panel(preferences);
        // isVisible() is true only if the parents are visible as well, so the panel has to be
        // shown before the checks below mean anything.
        panel.show();
        QVERIFY(!panel.stripParensSwitch()->isVisible());
        panel.stripSDHSwitch()->click();
        QVERIFY(preferences.stripSDH());
        // The parentheses switch belongs to the SDH one and appears when that is turned on.
        QVERIFY(panel.stripParensSwitch()->isVisible());
        panel.stripParensSwitch()->click();
        // One click turns it off, so it was on by default; the same goes for the makeDefault and
        // useCache switches below.
        QVERIFY(!preferences.stripParens());
        panel.makeDefaultSwitch()->click();
        QVERIFY(!preferences.makeDefault());
        panel.variantPicker()->setCurrentIndex(1);
        // setCurrentIndex does not emit `activated`, which Qt keeps for choices made by the user,
        // so the test emits it by hand.
        emit panel.variantPicker()->activated(1);
        QVERIFY(preferences.variant() == SpanishVariant::rioplatense);
        panel.setShowAdvanced(true);
        // The typed text lands after the default title, and the preference holds the result
        // without a separate save.
        QTest::keyClicks(panel.trackTitleField(), " 2");
        QCOMPARE(preferences.trackTitle(), "Español (traducido) 2");
        panel.useCacheSwitch()->click();
        QVERIFY(!preferences.useCache());
        QVERIFY(panel.briefSwitch()->isChecked()); // on for the cloud engine of a fresh install
        panel.briefSwitch()->click();
        // The choice is an optional, so an explicit "off" can be told apart from never having
        // chosen.
        QCOMPARE(preferences.briefChoice(), std::optional(false));

        // A change made elsewhere shows up here too.
        preferences.setStripSDH(false);
        QVERIFY(!panel.stripSDHSwitch()->isChecked());
        // Turning SDH off through the preferences hides the dependent switch as well, just as a
        // click would.
        QVERIFY(!panel.stripParensSwitch()->isVisible());
    }

    void outputRowAndSaveProposal() {
        Preferences preferences;
        OptionsPanel panel(preferences);
        QCOMPARE(panel.outputName()->fullText(), "—");
        // With no output path yet there is still a file name to propose in the save dialog.
        QVERIFY(OptionsPanel::proposedSaveLocation(std::nullopt).endsWith("/salida.mkv"));
        panel.setOutputPath(std::filesystem::path("/videos/Mi película.es.mkv"));
        // The row shows the bare file name, while the save proposal below keeps the whole path.
        QCOMPARE(panel.outputName()->fullText(), "Mi película.es.mkv");
        QCOMPARE(OptionsPanel::proposedSaveLocation(std::filesystem::path("/videos/Mi película.es.mkv")),
                 "/videos/Mi película.es.mkv");
    }

    void clearingTheCacheEmptiesTheCacheFolder() {
        const auto folder = Preferences::cacheDirectory();
        {
            // The inner block closes the stream, so the file is complete and no longer open when
            // the button deletes it.
            std::ofstream file(folder / "0123456789abcdef.json");
            file << "{}";
        }
        Preferences preferences;
        OptionsPanel panel(preferences);
        panel.setShowAdvanced(true);
        panel.clearCacheButton()->click();
        QVERIFY(!std::filesystem::exists(folder / "0123456789abcdef.json"));
    }

    void instructionsAreKeptInTheVideosFolder() {
        // Declared before the panel, so the folder is removed after the panel has been destroyed.
        const QTemporaryDir root;
        const std::filesystem::path season = root.filePath("season").toStdString();
        std::filesystem::create_directories(season);
        Files::write(season / "doraviva-indicaciones.txt", "Tratá de usted al rey.\n");
        Preferences preferences;
        OptionsPanel panel(preferences);
        // Without a source folder there is nowhere to keep instructions, so the field cannot be
        // edited.
        QVERIFY(!panel.instructionsField()->isEnabled());
        panel.setSourceFolder(season);
        // The final line break belongs to the file: it is dropped for display and added again on
        // saving.
        QCOMPARE(panel.instructionsField()->toPlainText(), "Tratá de usted al rey.");
        panel.instructionsField()->setPlainText("Nada de «che».");
        panel.saveInstructions();
        // Read back from disk, since the field would show the new text even if nothing had been
        // saved.
        QCOMPARE(Files::readAll(season / "doraviva-indicaciones.txt"), "Nada de «che».\n");
        panel.instructionsField()->setPlainText("Otra.");
        panel.setSourceFolder(std::nullopt); // what was typed is not lost by closing the file
        QCOMPARE(Files::readAll(season / "doraviva-indicaciones.txt"), "Otra.\n");
        QCOMPARE(panel.instructionsField()->toPlainText(), "");
    }

    void glossaryPanelListsEditsAndSavesTheFoldersEntries() {
        const QTemporaryDir root;
        const std::filesystem::path season = root.filePath("season").toStdString();
        std::filesystem::create_directories(season);
        const auto file = season / "doraviva-glosario.tsv";
        // Columns are separated by tabs. The third one holds a remark, and "# propuesto" marks the
        // second entry as proposed.
        Files::write(file, "Winterfell\tInvernalia\nArya\tArya\t# propuesto\n");
        GlossaryPanel panel(root.filePath("app").toStdString());
        QVERIFY(!panel.addButton()->isEnabled());
        panel.setFolder(season);
        auto* table = panel.table();
        QCOMPARE(table->rowCount(), 2);
        QVERIFY(!table->item(0, 0)->font().italic());
        // Italics tell a proposed entry from one that the user has settled.
        QVERIFY(table->item(1, 0)->font().italic());
        QVERIFY(panel.placeLabel()->text().contains("«doraviva-glosario.tsv», junto al video"));

        // Parses the file again at every call, so each check below shows what one edit left on
        // disk. No save button is pressed anywhere: changing a cell is enough.
        const auto saved = [&] { return GlossaryFile::read(file).entries(); };
        table->item(0, 1)->setText("Invernal");
        QCOMPARE(saved()[0].translation, "Invernal");
        // Editing the first row must not settle the second one, which is still a proposal.
        QVERIFY(saved()[1].proposed);
        table->item(1, 2)->setText("la menor");
        QVERIFY(!saved()[1].proposed); // touched, it is the user's now
        QCOMPARE(saved()[1].note, "la menor");

        panel.addButton()->click();
        QCOMPARE(table->rowCount(), 3);
        table->item(2, 0)->setText("Stark");
        // A half-filled row stays in the table but is kept out of the file, so the file still has
        // two entries.
        QCOMPARE(saved().size(), std::size_t(2)); // not without its translation
        table->item(2, 1)->setText("Stark");
        QCOMPARE(saved().size(), std::size_t(3));
        // Differs from "Winterfell" in case alone and counts as the same original. The edit is
        // refused for the file, which keeps "Stark".
        table->item(2, 0)->setText("winterfell");
        // The panel is never shown here, so isVisible() would be false; isVisibleTo asks whether
        // the label would appear if the panel did.
        QVERIFY(panel.problem()->isVisibleTo(&panel));
        QCOMPARE(panel.problem()->text(), "Ya hay una entrada para «winterfell»; cambiá una de las dos.");
        QCOMPARE(saved()[2].original, "Stark");
        // A leading "#" would turn the saved line into a comment and the entry would vanish at the
        // next reading.
        table->item(2, 0)->setText("#Stark");
        QCOMPARE(panel.problem()->text(),
                 "Un original no puede empezar con «#»: en el archivo, esa línea sería un comentario.");
        QCOMPARE(saved()[2].original, "Stark");

        table->selectRow(2);
        panel.removeButton()->click();
        QCOMPARE(saved().size(), std::size_t(2));
        // The refused text went away with its row, so the message about it has to go too.
        QVERIFY(!panel.problem()->isVisibleTo(&panel));

        // Written behind the panel's back, so the table learns of it through reload() and not by
        // itself.
        GlossaryFile::append(file, {{.original = "Stark", .translation = "Stark", .proposed = true}});
        panel.reload(); // as after a run whose brief proposed it
        QCOMPARE(table->rowCount(), 3);
        QVERIFY(table->item(2, 0)->font().italic());
        panel.setDisabled(true);
        QVERIFY(!panel.addButton()->isEnabled());
    }

    void glossaryPanelLeavesABadFileAsItIs() {
        const QTemporaryDir root;
        const std::filesystem::path season = root.filePath("season").toStdString();
        std::filesystem::create_directories(season);
        // A space where the tab should be, so the whole line counts as the original and there is
        // no translation.
        Files::write(season / "doraviva-glosario.tsv", "Winterfell Invernalia\n");
        GlossaryPanel panel(root.filePath("app").toStdString());
        panel.setFolder(season);
        QVERIFY(panel.problem()->isVisibleTo(&panel));
        QVERIFY(panel.problem()->text().startsWith("La línea 1 del glosario «doraviva-glosario.tsv» no tiene "
                                                   "traducción"));
        QVERIFY(!panel.addButton()->isEnabled());
        // With editing off no cell can change, and so no save can overwrite the line that failed
        // to parse.
        QCOMPARE(panel.table()->editTriggers(), QAbstractItemView::NoEditTriggers);
        // The bytes are the same as before, so the user can still repair the line by hand.
        QCOMPARE(Files::readAll(season / "doraviva-glosario.tsv"), "Winterfell Invernalia\n");
    }

    void glossaryPanelSavesToTheApplicationWhereTheFolderCannotBeWritten() {
        const QTemporaryDir root;
        const TalvoKit::Testing::ReadOnlyFolder season(root.filePath("season").toStdString());
        // A non-empty reason means that the folder cannot serve for this test here, so it is
        // skipped and not failed.
        if (!season.reason().empty())
            QSKIP(season.reason().c_str());
        season.makeReadOnly();
        GlossaryPanel panel(root.filePath("app").toStdString());
        panel.setFolder(season.path());
        panel.addButton()->click();
        // The original alone is not saved; the write takes place when the translation arrives on
        // the next line.
        panel.table()->item(0, 0)->setText("Winterfell");
        panel.table()->item(0, 1)->setText("Invernalia");
        QCOMPARE(panel.placeLabel()->text(),
                 "La carpeta del video no se puede escribir: se guardan en los datos de DoravIVA.");
        // Reads through the same pair of folders as the panel, which proves that the entry can be
        // found again by other code and not just that a file was written.
        const TalvoKit::FolderGuide guide(season.path(), root.filePath("app").toStdString());
        QCOMPARE(guide.glossary().originals(), std::vector<std::string>{"Winterfell"});
    }

private:
    QString sandbox_;
};

DORAVIVA_SANDBOXED_WIDGET_TEST_MAIN(JobPanelWidgetTests)

#include "JobPanelWidgetTests.moc"
