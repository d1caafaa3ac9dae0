/*
 * Shows the job's options and writes each change straight to Preferences, whose changed signal
 * runs refresh to bring the controls back in line with what is stored. The way back must not look
 * like a person's edit, so refresh blocks the signals of the switches and the variant box. The
 * output path and the source folder are not preferences: the owner hands them in, and a path
 * picked in the dialog leaves through outputChosen. The translator's instructions belong to the
 * source folder, so pending text has to be written before that folder changes.
 */
#include "DoravIVA/JobPanel/OptionsPanel.h"

#include "DoravIVA/Widgets/ElidedLabel.h"
#include "DoravIVA/Widgets/Stepper.h"
#include "DoravIVA/Widgets/Style.h"
#include "DoravIVA/Widgets/ToggleSwitch.h"
#include "TalvoKit/Job/JobOptions.h"
#include "TalvoKit/Translate/FolderGuide.h"
#include "TalvoKit/Translate/TranslationCache.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace DoravIVA {
namespace {

/// A row with a label (and an optional small second line) on the left and a switch on the right.
QWidget* switchRow(const QString& label, const QString& note, ToggleSwitch* toggle, QWidget* parent,
                   int indent = 0) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    // The indent sets a row under the option it depends on, as with the one for parentheses.
    layout->setContentsMargins(indent, 0, 0, 0);
    layout->setSpacing(12);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* title = new QLabel(label, row);
    title->setWordWrap(true);
    title->setBuddy(toggle);
    text->addWidget(title);
    // Without a note no second label is made, so the row is not left with an empty line.
    if (!note.isEmpty()) {
        auto* second = Style::mutedLabel(note, row);
        second->setWordWrap(true);
        text->addWidget(second);
    }
    layout->addLayout(text, 1);
    // The switches are created without a parent; the row becomes their owner here.
    toggle->setParent(row);
    // The ampersand marks the Alt shortcut and would be noise to a screen reader: "&Quitar
    // también" is announced as "Quitar también".
    toggle->setAccessibleName(QString(label).remove('&'));
    toggle->setAccessibleDescription(note);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

QString text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

} // namespace

// Most controls are made here without a parent and adopted in the body, by setParent or by the
// layout that takes them. The steppers' ranges are set here as well: 5 to 100 in steps of 5 for
// the batch size, and up to the job's own maximum for parallel requests.
OptionsPanel::OptionsPanel(Preferences& preferences, QWidget* parent)
    : QWidget(parent), preferences_(preferences), frame_(new QWidget(this)), variant_(new QComboBox),
      stripSDH_(new ToggleSwitch), stripParens_(new ToggleSwitch), makeDefault_(new ToggleSwitch),
      sidecar_(new ToggleSwitch), outputName_(new ElidedLabel),
      changeOutput_(new QPushButton(QStringLiteral("Cam&biar…"))), advanced_(new QToolButton),
      advancedContent_(new QWidget), trackTitle_(new QLineEdit),
      batchSize_(new Stepper(QStringLiteral("&Subtítulos por pedido: "), 5, 100, 5)),
      concurrency_(
          new Stepper(QStringLiteral("Pedidos &en paralelo: "), 1, TalvoKit::JobOptions::maxConcurrency, 1)),
      useCache_(new ToggleSwitch), rebreak_(new ToggleSwitch), condense_(new ToggleSwitch),
      maxLineLength_(new Stepper(QStringLiteral("Caracteres por lí&nea: "), 20, 80, 1)),
      maxLines_(new Stepper(QStringLiteral("Má&ximo de líneas por subtítulo: "), 1, 4, 1)),
      clearCache_(new QPushButton(QStringLiteral("Vaciar cac&hé"))), brief_(new ToggleSwitch),
      instructions_(new QPlainTextEdit), instructionsPlace_(new QLabel), instructionsSave_(new QTimer(this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);
    outer->addWidget(Style::sectionTitle(QStringLiteral("Opciones"), this));
    frame_->setObjectName(QStringLiteral("optionsFrame"));
    Style::setPanel(frame_, palette().color(QPalette::Base), palette().color(QPalette::Mid));
    outer->addWidget(frame_);
    auto* column = new QVBoxLayout(frame_);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(12);

    auto* variantRow = new QHBoxLayout;
    auto* variantLabel = new QLabel(QStringLiteral("&Variante del español"), frame_);
    variantLabel->setBuddy(variant_);
    variantRow->addWidget(variantLabel);
    variantRow->addStretch();
    // The label is what a person reads; the raw value travels as item data, is what the
    // preferences store, and is what refresh searches for.
    for (const auto variant : TalvoKit::allSpanishVariants)
        variant_->addItem(text(TalvoKit::label(variant)), text(TalvoKit::rawValue(variant)));
    variant_->setAccessibleName(QStringLiteral("Variante del español"));
    variantRow->addWidget(variant_);
    column->addLayout(variantRow);

    column->addWidget(switchRow(
        QStringLiteral("Solo &diálogo"),
        QStringLiteral("Quita descripciones de sonido ([música], [ladra]) y etiquetas de hablante."),
        stripSDH_, frame_));
    // This row and the two below are kept as members because they are shown or hidden later: this
    // one by refresh, the others by setSubtitleSource.
    stripParensRow_ = switchRow(QStringLiteral("&Quitar también lo que esté entre paréntesis"), {},
                                stripParens_, frame_, 20);
    column->addWidget(stripParensRow_);
    makeDefaultRow_ = switchRow(QStringLiteral("Dejar el españo&l como pista predeterminada"),
                                QStringLiteral("El reproductor arranca mostrando los subtítulos nuevos."),
                                makeDefault_, frame_);
    column->addWidget(makeDefaultRow_);
    sidecarRow_ = switchRow(QStringLiteral("&Guardar los subtítulos en un archivo aparte"),
                            QStringLiteral("Escribe Video.es.srt junto al video en vez de copiarlo entero; "
                                           "Jellyfin, Plex y Kodi lo encuentran por el nombre."),
                            sidecar_, frame_);
    column->addWidget(sidecarRow_);
    column->addWidget(
        switchRow(QStringLiteral("Reconocer personajes y tér&minos antes de traducir"),
                  QStringLiteral("Un pedido corto antes del primero: quién es quién y cómo se "
                                 "llaman las cosas, para que se traduzcan igual en todo el video "
                                 "y en los que sigan en la carpeta."),
                  brief_, frame_));
    column->addWidget(
        switchRow(QStringLiteral("Acomoda&r las líneas para leer"),
                  QStringLiteral("Vuelve a cortar cada subtítulo en líneas parejas que entren en "
                                 "pantalla, sin cambiar ninguna palabra."),
                  rebreak_, frame_));
    column->addWidget(
        switchRow(QStringLiteral("Acortar los subtítulos mu&y rápidos"),
                  QStringLiteral("Le pide al motor una versión más corta de los que no se llegan a "
                                 "leer a tiempo (más pedidos)."),
                  condense_, frame_));

    auto* outputRow = new QHBoxLayout;
    outputRow->setSpacing(10);
    outputRow->addWidget(new QLabel(QStringLiteral("Guardar como"), frame_));
    outputName_->setParent(frame_);
    outputName_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Style::setMuted(outputName_);
    outputRow->addWidget(outputName_, 1);
    changeOutput_->setParent(frame_);
    changeOutput_->setAccessibleName(QStringLiteral("Cambiar dónde guardar"));
    outputRow->addWidget(changeOutput_);
    column->addLayout(outputRow);

    advanced_->setParent(frame_);
    advanced_->setCheckable(true);
    advanced_->setAutoRaise(true);
    advanced_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 2px 0px; }"));
    column->addWidget(advanced_, 0, Qt::AlignLeft);
    advancedContent_->setParent(frame_);
    auto* advanced = new QVBoxLayout(advancedContent_);
    advanced->setContentsMargins(18, 0, 0, 0);
    advanced->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    auto* titleLabel = new QLabel(QStringLiteral("&Título de la pista"), advancedContent_);
    titleLabel->setBuddy(trackTitle_);
    titleRow->addWidget(titleLabel);
    trackTitle_->setParent(advancedContent_);
    trackTitle_->setAccessibleName(QStringLiteral("Título de la pista"));
    titleRow->addWidget(trackTitle_, 1);
    advanced->addLayout(titleRow);
    batchSize_->setParent(advancedContent_);
    advanced->addWidget(batchSize_);
    concurrency_->setParent(advancedContent_);
    advanced->addWidget(concurrency_);
    maxLineLength_->setParent(advancedContent_);
    advanced->addWidget(maxLineLength_);
    maxLines_->setParent(advancedContent_);
    advanced->addWidget(maxLines_);
    advanced->addWidget(switchRow(
        QStringLiteral("Usar &caché de traducciones"),
        QStringLiteral(
            "La caché deja retomar donde quedó si cancelás o falla algo, sin volver a traducir lo ya hecho."),
        useCache_, advancedContent_));
    clearCache_->setParent(advancedContent_);
    clearCache_->setAccessibleDescription(
        QStringLiteral("Borra las traducciones guardadas de todos los videos."));
    advanced->addWidget(clearCache_, 0, Qt::AlignLeft);
    auto* instructionsLabel = new QLabel(QStringLiteral("Indicaciones para el trad&uctor"), advancedContent_);
    instructionsLabel->setBuddy(instructions_);
    advanced->addWidget(instructionsLabel);
    instructions_->setParent(advancedContent_);
    instructions_->setAccessibleName(QStringLiteral("Indicaciones para el traductor"));
    instructions_->setPlaceholderText(
        QStringLiteral("Por ejemplo: el rey habla de usted; «Stark» no se traduce."));
    instructions_->setFixedHeight(72);
    instructions_->setEnabled(false); // until a file is open: they belong to its folder
    advanced->addWidget(instructions_);
    instructionsPlace_->setParent(advancedContent_);
    Style::setMuted(instructionsPlace_);
    instructionsPlace_->setWordWrap(true);
    advanced->addWidget(instructionsPlace_);
    column->addWidget(advancedContent_);

    // activated fires only for a choice made by a person, not for setCurrentIndex, so refreshing
    // the box writes nothing back.
    connect(variant_, &QComboBox::activated, this, [this](int row) {
        preferences_.setVariantRaw(variant_->itemData(row).toString().toStdString());
    });
    connect(stripSDH_, &ToggleSwitch::toggled, this, [this](bool on) { preferences_.setStripSDH(on); });
    connect(stripParens_, &ToggleSwitch::toggled, this, [this](bool on) { preferences_.setStripParens(on); });
    connect(makeDefault_, &ToggleSwitch::toggled, this, [this](bool on) { preferences_.setMakeDefault(on); });
    connect(sidecar_, &ToggleSwitch::toggled, this, [this](bool on) { preferences_.setSidecar(on); });
    connect(useCache_, &ToggleSwitch::toggled, this, [this](bool on) { preferences_.setUseCache(on); });
    connect(brief_, &ToggleSwitch::toggled, this, [this](bool on) { preferences_.setBrief(on); });
    // Saved a moment after the typing stops, rather than on every key.
    instructionsSave_->setSingleShot(true);
    instructionsSave_->setInterval(700);
    connect(instructionsSave_, &QTimer::timeout, this, &OptionsPanel::saveInstructions);
    // Starting a running timer begins its interval again, so it counts from the last key: keys at
    // 0 and 500 ms give one timeout, at 1200 ms.
    connect(instructions_, &QPlainTextEdit::textChanged, this, [this] { instructionsSave_->start(); });
    connect(rebreak_, &ToggleSwitch::toggled, this, [this](bool on) { preferences_.setRebreakLines(on); });
    connect(condense_, &ToggleSwitch::toggled, this, [this](bool on) { preferences_.setCondense(on); });
    connect(maxLineLength_, &Stepper::valueChanged, this,
            [this](int value) { preferences_.setMaxLineLength(value); });
    connect(maxLines_, &Stepper::valueChanged, this, [this](int value) { preferences_.setMaxLines(value); });
    // textEdited reports typing only, so the setText in refresh does not come back here as an
    // edit.
    connect(trackTitle_, &QLineEdit::textEdited, this,
            [this](const QString& title) { preferences_.setTrackTitle(title.toStdString()); });
    connect(batchSize_, &Stepper::valueChanged, this,
            [this](int value) { preferences_.setBatchSize(value); });
    connect(concurrency_, &Stepper::valueChanged, this,
            [this](int value) { preferences_.setConcurrency(value); });
    connect(advanced_, &QToolButton::toggled, this, &OptionsPanel::setShowAdvanced);
    connect(changeOutput_, &QPushButton::clicked, this, &OptionsPanel::chooseOutput);
    // Works on the cache directory as a whole and takes no account of which file is open.
    connect(clearCache_, &QPushButton::clicked, this,
            [] { TalvoKit::TranslationCache::clearAll(Preferences::cacheDirectory()); });
    connect(&preferences_, &Preferences::changed, this, &OptionsPanel::refresh);

    // The panel starts folded and without an output; refresh then fills in the stored preferences,
    // since no changed signal has arrived yet.
    setShowAdvanced(false);
    setOutputURL(std::nullopt);
    refresh();
}

// Covers text typed just before the panel goes away. The text box and the timer are still alive
// here, because Qt deletes child widgets after this body has run.
OptionsPanel::~OptionsPanel() {
    saveInstructions();
}

// Shows the path without emitting outputChosen, so the owner can call it at every refresh. For
// "/videos/a.mkv" the label reads "a.mkv", while the tooltip and the accessible description give
// the whole path; with no path the label is a dash.
void OptionsPanel::setOutputURL(const std::optional<std::filesystem::path>& url) {
    outputURL_ = url;
    outputName_->setFullText(url ? pathText(url->filename()) : QStringLiteral("—"));
    outputName_->setToolTip(url ? pathText(*url) : QString());
    outputName_->setAccessibleName(QStringLiteral("Guardar como"));
    outputName_->setAccessibleDescription(url ? pathText(*url) : QStringLiteral("sin archivo"));
    changeOutput_->setAccessibleDescription(url ? pathText(*url) : QString());
}

// Acts on the frame and not on the panel itself, so the section title above keeps its normal look.
void OptionsPanel::setDisabled(bool disabled) {
    frame_->setEnabled(!disabled);
}

// Both rows concern a video that receives a track. Hiding them leaves the stored preferences
// untouched, so they return unchanged with the next video.
void OptionsPanel::setSubtitleSource(bool subtitleSource) {
    makeDefaultRow_->setVisible(!subtitleSource);
    sidecarRow_->setVisible(!subtitleSource);
}

void OptionsPanel::setSourceFolder(const std::optional<std::filesystem::path>& folder) {
    // The owner calls this at every state change. Loading the same folder again would replace text
    // that is being typed with what was last written.
    if (folder == sourceFolder_)
        return;
    // Has to come before the assignment below: the save writes to sourceFolder_, and afterwards
    // the old folder's text would land in the new one.
    saveInstructions();
    sourceFolder_ = folder;
    // Loading text would otherwise emit textChanged and start the timer, as if a person had typed
    // it.
    const QSignalBlocker blocker(instructions_);
    instructions_->setPlainText(
        folder ? QString::fromStdString(
                     TalvoKit::FolderGuide(*folder, Preferences::guideDirectory()).instructions())
               : QString());
    // Set at every change of folder, which also clears an error or a fallback message left by the
    // previous one.
    instructionsPlace_->setText(
        QStringLiteral("Se suman a las reglas de cada pedido y se guardan en «%1», junto "
                       "al video.")
            .arg(QString::fromUtf8(TalvoKit::FolderGuide::instructionsFileName)));
    instructions_->setEnabled(folder.has_value());
}

void OptionsPanel::saveInstructions() {
    if (!instructionsSave_->isActive() || !sourceFolder_)
        return;
    instructionsSave_->stop();
    // Writing can fail, and this runs as a slot and from the destructor, where an escaping
    // exception would end the program. The failure is shown under the text box instead.
    try {
        const auto place = TalvoKit::FolderGuide(*sourceFolder_, Preferences::guideDirectory())
                               .saveInstructions(instructions_->toPlainText().toStdString());
        // The guide reports where the text went. Only the fallback to the application's own data
        // changes the label, since the usual text names a file beside the video.
        if (place == TalvoKit::FolderGuide::Place::application)
            instructionsPlace_->setText(QStringLiteral(
                "La carpeta del video no se puede escribir: se guardan en los datos de DoravIVA."));
    } catch (const std::exception& error) {
        instructionsPlace_->setText(QStringLiteral("No pude guardar las indicaciones: ") +
                                    QString::fromUtf8(error.what()));
    }
}

void OptionsPanel::setShowAdvanced(bool show) {
    showAdvanced_ = show;
    {
        // The button's toggled signal is connected to this method, so setChecked would call it a
        // second time. The blocker matters when the call comes from code, as in JobView::collapse,
        // and not from a click.
        const QSignalBlocker blocker(advanced_);
        advanced_->setChecked(show);
    }
    // The arrow is part of the button's text, so the accessible name is set separately without it.
    advanced_->setText((show ? "▾  " : "▸  ") + QStringLiteral("Avan&zado"));
    advanced_->setAccessibleName(QStringLiteral("Avanzado"));
    advancedContent_->setVisible(show);
}

// The dialog opens at the current output if there is one, else in the films folder, else in the
// home folder.
QString OptionsPanel::proposedSaveLocation(const std::optional<std::filesystem::path>& url) {
    if (url)
        return pathText(*url);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // Qt may return an empty string or a standard folder that was never created, so both are
    // checked. With a home of "/home/u" and no films folder the proposal is "/home/u/salida.mkv".
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return QDir(folder).filePath(QStringLiteral("salida.mkv"));
}

void OptionsPanel::chooseOutput() {
    const QString chosen =
        QFileDialog::getSaveFileName(this, QStringLiteral("Dónde guardar el archivo con la pista nueva"),
                                     proposedSaveLocation(outputURL_));
    // An empty string means the dialog was cancelled; the earlier output stands and nothing is
    // emitted.
    if (chosen.isEmpty())
        return;
    const std::filesystem::path url = chosen.toStdString();
    // The panel shows the choice at once; the signal then lets the owner store it, and later
    // refreshes hand the stored path back.
    setOutputURL(url);
    emit outputChosen(url);
}

// Runs after every preference change, including those made by this panel's own controls, so
// setting a control must not disturb the one in use.
void OptionsPanel::refresh() {
    const QSignalBlocker variantBlocker(variant_);
    // findData gives -1 for a value that is not in the list, which leaves the box with no
    // selection.
    variant_->setCurrentIndex(variant_->findData(text(TalvoKit::rawValue(preferences_.variant()))));
    for (auto [toggle, on] :
         {std::pair{stripSDH_, preferences_.stripSDH()}, std::pair{stripParens_, preferences_.stripParens()},
          std::pair{makeDefault_, preferences_.makeDefault()}, std::pair{sidecar_, preferences_.sidecar()},
          std::pair{useCache_, preferences_.useCache()}, std::pair{brief_, preferences_.brief()},
          std::pair{rebreak_, preferences_.rebreakLines()}, std::pair{condense_, preferences_.condense()}}) {
        // One blocker per pass, released before the next switch. Without it setChecked would write
        // the value back to the preferences in the middle of reading them.
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(on);
    }
    // Stripping parentheses is offered only as an addition to stripping descriptions. Its own
    // preference is kept while the row is hidden.
    stripParensRow_->setVisible(preferences_.stripSDH());
    const QString title = QString::fromStdString(preferences_.trackTitle());
    // Each key typed in the title comes back here through the preferences. Setting the same text
    // again would throw the cursor to the end in mid-word.
    if (trackTitle_->text() != title)
        trackTitle_->setText(title);
    // The steppers are set before the comparisons below, which read back the value each one really
    // took.
    batchSize_->setValue(preferences_.batchSize());
    concurrency_->setValue(preferences_.concurrency());
    maxLineLength_->setValue(preferences_.maxLineLength());
    maxLines_->setValue(preferences_.maxLines());
    // A stored value off the steppers' grid runs as the panel shows it, not as it was stored.
    if (batchSize_->value() != preferences_.batchSize())
        preferences_.setBatchSize(batchSize_->value());
    // The inequality test also ends the round: when a corrected value leads back to refresh,
    // stepper and preference agree and nothing more is written.
    if (concurrency_->value() != preferences_.concurrency())
        preferences_.setConcurrency(concurrency_->value());
}

} // namespace DoravIVA
