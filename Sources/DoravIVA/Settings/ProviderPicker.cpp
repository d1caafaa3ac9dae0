/*
 * Shows the translation services as a column of radio-like rows and reports which one the user
 * pressed. A click travels from the row through a lambda to the selected() signal and changes no
 * mark by itself; the marks move when setSelected() is called with the service to show. The
 * picker's rows are created in the order of Provider::all(), and the lookups pair a row with its
 * catalog entry by index, so both must keep the same order and length. A separate accessible
 * interface presents a row to assistive technology as one radio button.
 */
#include "DoravIVA/Settings/ProviderPicker.h"

#include "DoravIVA/Settings/SettingsStyle.h"
#include "DoravIVA/Widgets/Style.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QVBoxLayout>

namespace DoravIVA {

/// One service: the radio mark, then its name with its icon and under it its note.
class ProviderRow : public QAbstractButton {
public:
    ProviderRow(const TalvoKit::Provider& provider, QWidget* parent)
        : QAbstractButton(parent), mark_(new QLabel(this)) {
        setObjectName(QString::fromStdString("provider-" + provider.id));
        setCursor(Qt::PointingHandCursor);
        // Focus comes by the Tab key and not by a click, so pressing a row with the mouse does not
        // leave the focus highlight on it.
        setFocusPolicy(Qt::TabFocus);
        // Repaints the row when the pointer enters or leaves, which the highlight in paintEvent()
        // depends on.
        setAttribute(Qt::WA_Hover);
        // paintEvent() does not draw this text; it feeds the name label below and the name given
        // to assistive technology.
        setText(QString::fromStdString(provider.name));

        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 5, 6, 5);
        layout->setSpacing(8);
        layout->addWidget(mark_, 0, Qt::AlignTop);

        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        auto* title = new QHBoxLayout;
        title->setSpacing(6);
        auto* icon = new QLabel(this);
        auto* name = new QLabel(text(), this);
        SettingsStyle::makeCallout(name);
        // Measured after the label has been styled, so that the icon and the radio mark match the
        // height of the text beside them.
        const int side = name->fontMetrics().height();
        icon->setPixmap(Style::symbol(provider.symbol, side, palette().color(QPalette::WindowText)));
        title->addWidget(icon);
        title->addWidget(name);
        title->addStretch();
        column->addLayout(title);
        auto* note = new QLabel(QString::fromStdString(provider.note), this);
        setAccessibleDescription(note->text());
        SettingsStyle::makeSmall(note);
        column->addWidget(note);
        layout->addLayout(column, 1);

        // The labels cover much of the row; mouse events pass through them so that hovering and
        // clicking reach the button itself.
        for (auto* label : {static_cast<QLabel*>(icon), name, note, mark_})
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Has to be set before updateMark(), which would otherwise draw the mark at the default
        // side of 16.
        markSide_ = side;
        updateMark();
    }

    void setCurrent(bool current) {
        if (current_ != current) {
            QAccessible::State changed;
            // This state names the flags that changed, not their new values, so checked is set
            // here also when the row loses its mark.
            changed.checked = true;
            QAccessibleStateChangeEvent event(this, changed);
            QAccessible::updateAccessibility(&event);
        }
        current_ = current;
        updateMark();
    }
    bool isCurrent() const { return current_; }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        // Only a soft highlight under the pointer or the keyboard focus; the labels draw the rest.
        if (!underMouse() && !hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor wash = palette().color(QPalette::Highlight);
        // Focus wins over hover: a row that has both gets the stronger wash.
        wash.setAlphaF(hasFocus() ? 0.14 : 0.07);
        QPainterPath path;
        // The half-pixel inset keeps the smoothed edge of the rounded shape inside the row.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(path, wash);
    }

    // The whole row is the button, not only its text.
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    void updateMark() {
        // Drawn rather than taken from the icon theme, so the mark looks the same everywhere: a
        // muted ring, or for the current service an accent ring around an accent dot.
        const qreal ratio = devicePixelRatioF();
        // The pixmap is sized in device pixels but painted in logical ones: a side of 16 at a
        // ratio of 2 gives 32 by 32 pixels, while the coordinates below still run from 0 to 16.
        QPixmap pixmap(QSize(markSide_, markSide_) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour =
            current_ ? palette().color(QPalette::Highlight) : palette().color(QPalette::PlaceholderText);
        // The inset leaves room for the pen, which reaches 0.7 beyond the ring's line. With a side
        // of 16 the ring is 13 wide, the dot's inset is 13 * 0.27 = 3.51, and the dot comes out
        // about 6 wide.
        const QRectF ring = QRectF(0, 0, markSide_, markSide_).adjusted(1.5, 1.5, -1.5, -1.5);
        painter.setPen(QPen(colour, 1.4));
        painter.drawEllipse(ring);
        if (current_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            const qreal inset = ring.width() * 0.27;
            painter.drawEllipse(ring.adjusted(inset, inset, -inset, -inset));
        }
        // Painting has to be finished before the pixmap is handed to the label, and the painter is
        // still in scope here.
        painter.end();
        mark_->setPixmap(pixmap);
    }

    QLabel* mark_;
    int markSide_ = 16;
    bool current_ = false;
};

namespace {

/// A service as assistive technology reads it: a radio button with the service's name and its
/// note, checked when it is the chosen one.
class AccessibleProviderRow : public QAccessibleWidget {
public:
    explicit AccessibleProviderRow(ProviderRow* row) : QAccessibleWidget(row, QAccessible::RadioButton) {}

    QString text(QAccessible::Text kind) const override {
        // The base class does not know the button's text, so the name is supplied here; the note
        // reaches it through the accessible description set on the row.
        if (kind == QAccessible::Name)
            return row()->text();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = row()->isCurrent();
        return state;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        // Goes through click(), so a press by assistive technology emits the same clicked signal
        // as the mouse.
        if (action == pressAction())
            row()->click();
    }

    // Reports no children, so the labels inside the row are not read out a second time as separate
    // elements.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }

private:
    ProviderRow* row() const { return static_cast<ProviderRow*>(widget()); }
};

// ProviderRow has no Q_OBJECT of its own, so the class name Qt passes is that of its base; the
// cast is what recognises a row. Returning null leaves other objects to Qt's remaining factories.
QAccessibleInterface* accessibleProviderRow(const QString& /*className*/, QObject* object) {
    if (auto* row = dynamic_cast<ProviderRow*>(object))
        return new AccessibleProviderRow(row);
    return nullptr;
}

} // namespace

ProviderPicker::ProviderPicker(QWidget* parent) : QWidget(parent) {
    // A function-local static, so the factory is installed once per process however many pickers
    // are created.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleProviderRow);
        return true;
    }();
    (void)installed;
    setAccessibleName(QStringLiteral("Motor de traducción"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (const auto& provider : TalvoKit::Provider::all()) {
        auto* row = new ProviderRow(provider, this);
        layout->addWidget(row);
        rows_.push_back(row);
        // The lambda holds a reference to the catalog entry, so the entries of Provider::all()
        // must outlive the picker.
        connect(row, &QAbstractButton::clicked, this, [this, &provider] { emit selected(provider); });
    }
}

// Sets the mark on the matching row and takes it off the others; an id that is not in the catalog
// leaves no row marked.
void ProviderPicker::setSelected(const TalvoKit::Provider& provider) {
    for (std::size_t index = 0; index < rows_.size(); ++index)
        rows_[index]->setCurrent(TalvoKit::Provider::all()[index].id == provider.id);
}

QAbstractButton* ProviderPicker::row(const std::string& id) const {
    for (std::size_t index = 0; index < rows_.size(); ++index)
        if (TalvoKit::Provider::all()[index].id == id)
            return rows_[index];
    // Callers have to expect null for an id outside the catalog.
    return nullptr;
}

bool ProviderPicker::isMarked(const std::string& id) const {
    for (std::size_t index = 0; index < rows_.size(); ++index)
        if (TalvoKit::Provider::all()[index].id == id)
            return rows_[index]->isCurrent();
    return false;
}

} // namespace DoravIVA
