#include "DoravIVA/JobPanel/JobPanel.h"
#include "DoravIVA/JobPanel/OptionsPanel.h"
#include "DoravIVA/JobPanel/TrackList.h"
#include "DoravIVA/MainWindow/MainWindow.h"
#include "DoravIVA/Model/Preferences.h"
#include "DoravIVA/Settings/SettingsDialog.h"
#include "DoravIVA/Widgets/Stepper.h"
#include "DoravIVA/Widgets/Style.h"
#include "DoravIVA/Widgets/ToggleSwitch.h"
#include "Support/SampleVideo.h"
#include "Support/Sandbox.h"
#include "Support/UntilStopped.h"
#include "TalvoKit/Platform/Files.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

using namespace DoravIVA;
using namespace TalvoKit;
namespace fs = std::filesystem;
using Kind = AppState::Phase::Kind;

namespace {

// Milliseconds, so two minutes. The waits that use it end as soon as their condition holds, so a
// high limit costs nothing on a passing run.
constexpr int patience = 120000;

/// One node of the tree assistive technology reads.
struct Node {
    QAccessible::Role role;
    QString name;
    QString description;
    QString value;
    /// The names of the labels that name it (a combo box's own name is its current text).
    QStringList labelledBy;
    // Copied during the walk, like the texts above: a node does not follow later changes of its
    // control, so a test that changes something has to walk the tree again.
    QAccessible::State state;
    // Borrowed from Qt, which owns it. It gives access to the value interface and the object
    // behind the node, and is usable only while the widget it describes is alive.
    QAccessibleInterface* interface;
};

/// Every node under `root` that is on screen, depth first.
QList<Node> visibleTree(QObject* root) {
    // Filled in the order of the walk, a parent before its children, which is what makes "the
    // first match" in find a defined choice.
    QList<Node> nodes;
    // A std::function rather than a plain lambda, because the walk has to call itself by name for
    // the children. An invisible node ends its branch: its children are not visited, so the
    // contents of a folded section stay out of the result.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (node == nullptr || node->state().invisible)
            return;
        // Gathered from the label relation, since a control named by a separate label may have a
        // different text, or none, as its own name.
        QStringList labels;
        for (const auto& [label, relation] : node->relations(QAccessible::Label))
            labels << label->text(QAccessible::Name);
        nodes << Node{node->role(),
                      node->text(QAccessible::Name),
                      node->text(QAccessible::Description),
                      node->text(QAccessible::Value),
                      labels,
                      node->state(),
                      node};
        // A child may be null; the check at the top of the walk covers that, as it does a root
        // without an accessible interface, which gives an empty list.
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(root));
    return nodes;
}

// Matches the role exactly and the name by its beginning, so "inglés" finds "inglés, subrip". A
// label has to match whole. With two English tracks the first in tree order is returned. The
// pointer leads into the tree passed in, so the list must outlive its use; null means no match.
const Node* find(const QList<Node>& tree, QAccessible::Role role, const QString& name) {
    for (const Node& node : tree)
        if (node.role == role && (node.name.startsWith(name) || node.labelledBy.contains(name)))
            return &node;
    return nullptr;
}

// Lists the whole tree as role number and name, one node a line, so that a failed search shows
// what was there instead.
QString describe(const QList<Node>& tree) {
    QStringList lines;
    for (const Node& node : tree)
        lines << QStringLiteral("%1 «%2»").arg(int(node.role)).arg(node.name);
    return lines.join('\n');
}

/// What a focusable control is called, as a screen reader would say it.
QString spokenName(QWidget* widget) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    if (node == nullptr)
        return {};
    // A combo box is named by its label; its own name is what it shows.
    if (const auto labels = node->relations(QAccessible::Label); !labels.isEmpty())
        return labels.first().first->text(QAccessible::Name);
    return node->text(QAccessible::Name);
}

/// A light and a dark desktop palette: Fusion's own, and the same with its roles inverted as
/// dark themes do.
QPalette lightPalette() {
    // The factory hands over ownership of the style, so it is held here and freed on return; the
    // palette is returned by value and does not need it any more.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    return fusion->standardPalette();
}
QPalette darkPalette() {
    // The loop below sets the active and inactive groups, so that the colours hold whether or not
    // the window has the focus. The disabled group keeps what a default palette gives it.
    QPalette dark;
    const QColor window(0x2b, 0x2b, 0x2b);
    const QColor text(0xee, 0xee, 0xee);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::Button, QColor(0x35, 0x35, 0x35));
        dark.setColor(group, QPalette::ButtonText, text);
        dark.setColor(group, QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
        dark.setColor(group, QPalette::HighlightedText, Qt::white);
        dark.setColor(group, QPalette::Mid, QColor(0x55, 0x55, 0x55));
        dark.setColor(group, QPalette::Midlight, QColor(0x44, 0x44, 0x44));
    }
    return dark;
}

} // namespace

/// What a person who uses only a keyboard or a screen reader meets: the names, roles and states
/// of the controls, the order of Tab, the mnemonics, and text contrast in both palettes.
class AccessibilityWidgetTests : public QObject {
    Q_OBJECT

public:
    explicit AccessibilityWidgetTests(QString sandbox) : sandbox_(std::move(sandbox)) {}

private slots:
    void initTestCase() {
        // Qt leaves accessibility off until a client asks for it. A test run has no screen reader
        // attached, so it is switched on by hand.
        QAccessible::setActive(true);
        media_ = fs::path(sandbox_.toStdString()) / "media";
        fs::create_directories(media_);
        // One short line of dialogue is enough: the tests here look at the tracks and the
        // controls, not at translated text.
        Files::write(media_ / "english.srt", "1\n00:00:00,500 --> 00:00:01,000\nHi.\n");
        Files::write(media_ / "french.srt", "1\n00:00:00,500 --> 00:00:01,000\nSalut.\n");
        Files::write(media_ / "spanish.srt", "1\n00:00:00,500 --> 00:00:01,000\nHola.\n");
        // Two of the three tracks are the same English file. That gives two rows with the same
        // language, which the count of radio buttons and the arrow keys have to tell apart.
        QVERIFY_THROWS_NO_EXCEPTION(TalvoKit::Testing::SampleVideo()
                                        .track({.file = media_ / "english.srt", .language = "eng"})
                                        .track({.file = media_ / "french.srt", .language = "fre"})
                                        .track({.file = media_ / "english.srt", .language = "eng"})
                                        .write(media_ / "three.mkv"));
        // Holds a Spanish track already, the case in which the job panel asks for confirmation
        // before it lets the job start.
        QVERIFY_THROWS_NO_EXCEPTION(TalvoKit::Testing::SampleVideo()
                                        .track({.file = media_ / "english.srt", .language = "eng"})
                                        .track({.file = media_ / "spanish.srt", .language = "spa"})
                                        .write(media_ / "both.mkv"));
    }

    // Runs before each test. The provider is written through a temporary because it is kept in the
    // settings, where the Preferences a test builds for itself finds it.
    void init() {
        DoravIVA::Testing::Sandbox::clearSettings();
        Preferences().setProvider(Provider::echo());
    }

    // NOLINTNEXTLINE(readability-function-size): one table of every screen's controls
    void theTreeNamesRolesAndStatesOfEveryScreen() {
        Preferences preferences;
        // The job is replaced by stalledRun, so that pressing start leaves the window at a known
        // progress for as long as the test needs.
        MainWindow window(preferences, {.runJob = stalledRun});
        window.setAnimated(false);
        window.show();
        window.state().load(media_ / "three.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        // The steppers and the track title belong to the advanced section. While it is folded they
        // are invisible, and the walk would leave them out.
        window.jobPanel()->optionsPanel()->setShowAdvanced(true);

        // One row of a table: which node to look for, and a condition that the node found must
        // meet.
        struct Expected {
            QAccessible::Role role;
            QString name;
            std::function<bool(const Node&)> holds;
        };
        // Builds the condition from the wanted state, so that a row reads checked(true) or
        // checked(false).
        const auto checked = [](bool on) {
            return [on](const Node& node) { return node.state.checked == on; };
        };
        // Asks for the number twice, as text and through the value interface, since a reader may
        // use either. For valued(40) the text must be "40" and the interface must report 40.
        const auto valued = [](int value) {
            return [value](const Node& node) {
                auto* spin = node.interface->valueInterface();
                return node.value == QString::number(value) && spin != nullptr &&
                       spin->currentValue() == value;
            };
        };
        // For rows where being on screen under the right role and name is the whole requirement.
        const auto any = [](const Node&) { return true; };
        // Looks up the rows one by one. The verify macros return from this lambda, so a failed row
        // ends its own table; the failure is recorded and the test goes on with the next step.
        const auto table = [&](const QList<Node>& tree, const QList<Expected>& rows) {
            for (const auto& row : rows) {
                const Node* node = find(tree, row.role, row.name);
                QVERIFY2(node != nullptr, qPrintable(row.name + "\n" + describe(tree)));
                // The message shows the value and the description as well, because a condition may
                // be about either of them.
                QVERIFY2(row.holds(*node),
                         qPrintable(row.name + " «" + node->value + "» «" + node->description + "»"));
            }
        };

        // The job panel of a file with three tracks, the first English one chosen.
        table(visibleTree(&window), {
                                        {QAccessible::Grouping, "Pista a traducir", any},
                                        {QAccessible::RadioButton, "inglés, subrip", checked(true)},
                                        {QAccessible::RadioButton, "francés, subrip", checked(false)},
                                        {QAccessible::ComboBox, "Variante del español", any},
                                        {QAccessible::CheckBox, "Solo diálogo",
                                         [](const Node& node) {
                                             // Both parts matter: the switch must present itself
                                             // as something that can be checked, and its
                                             // description must say what it removes.
                                             return node.state.checkable &&
                                                    node.description.startsWith("Quita descripciones");
                                         }},
                                        {QAccessible::SpinBox, "Subtítulos por pedido", valued(40)},
                                        {QAccessible::SpinBox, "Pedidos en paralelo", valued(3)},
                                        {QAccessible::EditableText, "Título de la pista", any},
                                        {QAccessible::Button, "Cerrar este archivo", any},
                                        {QAccessible::Button, "Traducir al español", any},
                                    });
        const QList<Node> tree = visibleTree(&window);
        // Counted apart from the table, because a search by name stops at the first "inglés" and
        // would not notice that the second English track had no row.
        const auto radios = std::count_if(
            tree.begin(), tree.end(), [](const Node& node) { return node.role == QAccessible::RadioButton; });
        QCOMPARE(radios, 3);

        // Choosing another track moves the checked state.
        window.state().setSelectedTrack(window.state().info()->tracks[1].index);
        // A new walk, since the nodes taken before the change still hold the old state. Both rows
        // are checked, so that a second button left checked would be caught.
        table(visibleTree(&window), {{QAccessible::RadioButton, "francés", checked(true)},
                                     {QAccessible::RadioButton, "inglés", checked(false)}});

        // While it runs: the progress reads its value and its text.
        window.jobPanel()->startButton()->click();
        // The report is made by the job and reaches the state later, through the event loop that
        // this wait keeps turning. Before it arrives there is no value to read.
        QTRY_VERIFY_WITH_TIMEOUT(window.state().progress().has_value(), patience);
        // stalledRun reports a progress of 0.5. On a bar that goes up to 1000 this is 500, read
        // aloud as "50 %", and the stage and the detail "1 de 2" are joined into the description.
        table(visibleTree(&window), {{QAccessible::ProgressBar, "Progreso", [](const Node& node) {
                                          auto* value = node.interface->valueInterface();
                                          return value != nullptr && value->currentValue().toInt() == 500 &&
                                                 value->maximumValue().toInt() == 1000 &&
                                                 node.value == "50 %" &&
                                                 node.description == "Traduciendo: 1 de 2";
                                      }}});
        window.state().cancel();
        QTRY_VERIFY_WITH_TIMEOUT(!window.state().hasRunningJobs(), patience);

        // The settings of a service with a key and an address.
        preferences.setProvider(Provider::claude());
        SettingsDialog claude(preferences);
        claude.show();
        table(visibleTree(&claude),
              {
                  {QAccessible::RadioButton, "Claude", checked(true)},
                  {QAccessible::RadioButton, "Prueba", checked(false)},
                  {QAccessible::EditableText, "API key",
                   [](const Node& node) { return node.description.contains("llavero"); }},
                  {QAccessible::EditableText, "Modelo", any},
                  {QAccessible::ComboBox, "Esfuerzo", any},
                  {QAccessible::EditableText, "Carpeta de ffmpeg", any},
                  {QAccessible::Button, "Elegir la carpeta de ffmpeg", any},
                  {QAccessible::Button, "Probar conexión", any},
              });
        // Changed while the dialog is open: it has to follow, showing the address field and taking
        // the check off the other service without being opened again.
        preferences.setProvider(Provider::local());
        table(visibleTree(&claude), {{QAccessible::EditableText, "Dirección", any},
                                     {QAccessible::RadioButton, "Claude", checked(false)}});

        // Nothing the keyboard can reach is left without a name.
        for (QObject* root : {static_cast<QObject*>(&window), static_cast<QObject*>(&claude)})
            for (const Node& node : visibleTree(root))
                if (node.state.focusable && !node.state.disabled)
                    QVERIFY2(
                        !node.name.trimmed().isEmpty() || !node.labelledBy.isEmpty(),
                        qPrintable(
                            QString::number(int(node.role)) + " " +
                            (node.interface->object() ? node.interface->object()->metaObject()->className()
                                                      : "") +
                            " " + (node.interface->object() ? node.interface->object()->objectName() : "")));
    }

    // Walks the Tab chain once round and compares the names met with the order on screen, then
    // checks that the arrow keys work inside the track list.
    void tabFollowsTheReadingOrderWithTheTrackListAsOneStop() {
        Preferences preferences;
        MainWindow window(preferences);
        window.setAnimated(false);
        window.show();
        window.activateWindow();
        // Key focus belongs to the active window. Until this one is active, focusWidget may be
        // null and the key presses below would have no target.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.state().load(media_ / "three.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        JobPanel& job = *window.jobPanel();
        // A file opens with the focus on its chosen track, never on the close button.
        QCOMPARE(QApplication::focusWidget(), job.trackList()->row(window.state().info()->tracks[0].index));

        QStringList order;
        // The walk is complete when the focus is back on this widget, the row of the first track.
        QWidget* start = QApplication::focusWidget();
        // Records a name, then presses Tab. The expected chain has 14 stops, so the 14th press
        // returns to the start and ends the loop. The limit of 40 stops a chain that never closes;
        // the list would then be too long and the comparison would fail.
        for (int presses = 0; presses < 40; ++presses) {
            // Cut at the first comma: a track row is called "inglés, subrip" and so on, and the
            // language is enough to recognise it.
            order << spokenName(QApplication::focusWidget()).section(',', 0, 0);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == start)
                break;
        }
        // Three track rows but a single "inglés": the list takes one stop. The steppers are
        // missing because the advanced section is folded here, and closing the file comes last.
        QCOMPARE(order, QStringList({"inglés", "Variante del español", "Solo diálogo",
                                     "Dejar el español como pista predeterminada",
                                     "Guardar los subtítulos en un archivo aparte",
                                     "Reconocer personajes y términos antes de traducir",
                                     "Acomodar las líneas para leer", "Acortar los subtítulos muy rápidos",
                                     "Cambiar dónde guardar", "Avanzado", "Nombres y términos", "Agregar",
                                     "Traducir al español", "Cerrar este archivo"}));

        // Inside the list the arrows choose: down to French, past the end nothing moves.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // Selection and focus have to move together; otherwise the row that is read aloud would
        // not be the one that gets translated.
        QCOMPARE(window.state().selectedTrack(), window.state().info()->tracks[1].index);
        QCOMPARE(QApplication::focusWidget(), job.trackList()->row(window.state().info()->tracks[1].index));
        // Pressed twice from the second track: the first press reaches the third and last, the
        // second must neither wrap round to the top nor leave the list.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(window.state().selectedTrack(), window.state().info()->tracks[2].index);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(window.state().selectedTrack(), window.state().info()->tracks[1].index);
        // Still one stop: Tab leaves the list at once.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The list is left from its second row this time, so the next stop does not depend on
        // which track is chosen.
        QCOMPARE(QApplication::focusWidget(), job.optionsPanel()->variantPicker());
    }

    // Takes a stepper to both ends of its range, 1 and 8. The button that can go no further is
    // disabled there, and the focus must stay on the stepper while that happens.
    void steppersKeepTheFocusAtTheirLimits() {
        Preferences preferences;
        OptionsPanel panel(preferences);
        panel.show();
        panel.setShowAdvanced(true);
        panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        Stepper& concurrency = *panel.concurrencyStepper();
        concurrency.setFocus();
        QTest::keyClick(&concurrency, Qt::Key_End);
        QCOMPARE(concurrency.value(), 8);
        // The new value reaches the preferences at once, with no step to confirm it.
        QCOMPARE(preferences.concurrency(), 8);
        QVERIFY(!concurrency.incrementButton()->isEnabled());
        QCOMPARE(QApplication::focusWidget(), &concurrency);
        // One more step at the upper limit leaves 8 as it is, instead of wrapping round to 1.
        QTest::keyClick(&concurrency, Qt::Key_Up);
        QCOMPARE(concurrency.value(), 8);
        QTest::keyClick(&concurrency, Qt::Key_Home);
        QCOMPARE(concurrency.value(), 1);
        QVERIFY(!concurrency.decrementButton()->isEnabled());
        QCOMPARE(QApplication::focusWidget(), &concurrency);
        // The buttons are for the pointer: a click never takes the focus away either.
        QTest::mouseClick(concurrency.incrementButton(), Qt::LeftButton);
        // One step up from the lower limit of 1, where the Home key left it.
        QCOMPARE(concurrency.value(), 2);
        QCOMPARE(QApplication::focusWidget(), &concurrency);
    }

    // Collects the letter after each "&" on a screen and fails on a missing or a repeated one. Two
    // controls with the same letter would share one shortcut, and the key could no longer pick one
    // of them.
    void everyLabelledControlAndButtonHasItsOwnMnemonic() {
        Preferences preferences;
        MainWindow window(preferences);
        window.setAnimated(false);
        window.show();
        window.state().load(media_ / "both.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        // Hidden controls are skipped below, so the advanced section is opened to have its labels
        // checked too.
        window.jobPanel()->optionsPanel()->setShowAdvanced(true);
        preferences.setProvider(Provider::claude());
        SettingsDialog settings(preferences);
        settings.show();
        for (QWidget* screen : {static_cast<QWidget*>(window.jobPanel()), static_cast<QWidget*>(&settings)}) {
            // Started afresh for each screen: the panel and the dialog are separate windows, so
            // the same letter may be used once in each.
            QStringList letters;
            // Finds the first "&" and takes the character after it in lower case, so that
            // "&Modelo" and "Co&modo" would both give "m" and clash. An "&" at the very end marks
            // nothing and fails.
            const auto mark = [&](const QString& text) {
                const qsizetype at = text.indexOf('&');
                QVERIFY2(at >= 0 && at + 1 < text.size(), qPrintable(text));
                const QString letter = text.mid(at + 1, 1).toLower();
                QVERIFY2(!letters.contains(letter), qPrintable(text));
                letters << letter;
            };
            // A label with a buddy passes its shortcut on to that control. Labels without one are
            // plain text and need no letter.
            for (QLabel* label : screen->findChildren<QLabel*>())
                if (label->buddy() != nullptr && label->isVisible())
                    mark(label->text());
            // Buttons without text are left out: they have nothing to underline.
            for (QPushButton* button : screen->findChildren<QPushButton*>())
                if (button->isVisible() && !button->text().isEmpty())
                    mark(button->text());
        }
    }

    // The start button follows the switch in both directions: disabled when the file opens,
    // enabled once the switch is on, disabled again when it is taken back.
    void aFileWithSpanishWaitsForTraducirIgual() {
        Preferences preferences;
        MainWindow window(preferences);
        window.show();
        window.state().load(media_ / "both.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        JobPanel& job = *window.jobPanel();
        QVERIFY(job.forceSwitch()->isVisible());
        QVERIFY(!job.startButton()->isEnabled());
        job.forceSwitch()->click();
        // Read from the state and not just from the switch, because it is the state that the job
        // is started from.
        QVERIFY(window.state().force());
        QVERIFY(job.startButton()->isEnabled());
        job.forceSwitch()->click();
        QVERIFY(!job.startButton()->isEnabled());
    }

    // Gives the test below one run with a light palette and one with a dark one.
    void everyTextColourReachesAAInBothPalettes_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("light") << lightPalette();
        QTest::newRow("dark") << darkPalette();
    }
    void everyTextColourReachesAAInBothPalettes() {
        QFETCH(QPalette, palette);
        // The palette belongs to the whole application, so it is kept here and put back at the end
        // for the tests that follow.
        const QPalette saved = QApplication::palette();
        // Set before Style is asked for its colours, since those calls are given no palette of
        // their own.
        QApplication::setPalette(palette);
        // Five surfaces that text may lie on: the two plain backgrounds and three tinted ones.
        // With the five text colours below this makes 25 pairs for each palette.
        const QList<QColor> backgrounds = {palette.color(QPalette::Window), palette.color(QPalette::Base),
                                           Style::wash(Style::orange()), Style::wash(Style::green()),
                                           Style::wash(Style::accent())};
        // The colours text is drawn in: muted notes, warnings, the ready line, the result title.
        const QList<std::pair<const char*, QColor>> texts = {
            {"muted", Style::muted()},
            {"orange", Style::readable(Style::orange())},
            {"green", Style::readable(Style::green())},
            {"settings green", Style::readable(QColor(0x2e, 0x7d, 0x32))},
            {"accent", Style::readable(Style::accent())},
        };
        for (const auto& [role, colour] : texts)
            for (const QColor& background : backgrounds)
                QVERIFY2(Style::contrast(colour, background) >= Style::minimumTextContrast,
                         qPrintable(QStringLiteral("%1 %2 on %3: %4")
                                        .arg(role, colour.name(), background.name())
                                        .arg(Style::contrast(colour, background))));
        // White on the prominent button.
        QVERIFY(Style::contrast(Qt::white, Style::primaryFill()) >= Style::minimumTextContrast);

        // And as the settings draw it: "Listo para traducir".
        Preferences preferences;
        SettingsDialog settings(preferences);
        // Found by its object name, so renaming that widget in the dialog means changing the name
        // here too.
        auto* ready = settings.findChild<QWidget*>("ready");
        // Reads the colour from each label's own palette, which shows whether the dialog really
        // applies a readable colour and not merely that Style can supply one.
        for (QLabel* label : ready->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                QVERIFY(Style::contrast(label->palette().color(QPalette::Active, QPalette::WindowText),
                                        palette.color(QPalette::Window)) >= Style::minimumTextContrast);
        QApplication::setPalette(saved);
    }

private:
    // Stands in for the real job: it touches no file and sends one report, halfway through two
    // parts. The wait then ends by an exception when the stop is requested, which is why no result
    // is returned.
    static JobResult stalledRun(const TranslationJob& /*job*/, const fs::path& /*source*/,
                                const TranslationJob::UpdateHandler& onUpdate, std::stop_token stop) {
        onUpdate({.stage = JobStage::translating, .detail = "1 de 2", .progress = 0.5});
        TalvoKit::Testing::blockUntilStopped(stop);
    }

    QString sandbox_;
    // Made inside the sandbox by initTestCase and shared by the tests, which open its videos but
    // leave them unchanged.
    fs::path media_;
};

DORAVIVA_SANDBOXED_WIDGET_TEST_MAIN(AccessibilityWidgetTests)

#include "AccessibilityWidgetTests.moc"
