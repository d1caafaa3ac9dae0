/*
 * Lays out an icon, a wrapping message and an optional control in a row, all tinted by the kind of
 * notice.
 */
#include "DoravIVA/JobPanel/Notice.h"

#include "DoravIVA/Widgets/Style.h"

#include <QHBoxLayout>
#include <QLabel>

namespace DoravIVA {

Notice::Notice(Kind kind, const QString& text, QWidget* accessory, QWidget* parent)
    : QFrame(parent), kind_(kind), text_(new QLabel(text, this)) {
    const QColor colour = kind == Kind::warning ? Style::orange() : Style::accent();
    setObjectName(QStringLiteral("notice"));
    Style::setPanel(this, Style::wash(colour), Style::wash(Style::wash(colour).darker(130)));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    auto* icon = Style::symbolLabel(kind == Kind::warning ? "exclamationmark.triangle" : "info.circle", 18,
                                    colour, this);
    layout->addWidget(icon, 0, Qt::AlignTop);
    text_->setWordWrap(true);
    // File names or other outside text in a message are shown as written, never read as markup.
    text_->setTextFormat(Qt::PlainText);
    layout->addWidget(text_, 1);
    if (accessory != nullptr) {
        // The notice takes ownership, so whoever wants to keep a control must move it out before
        // the notice is deleted.
        accessory->setParent(this);
        layout->addWidget(accessory, 0, Qt::AlignVCenter);
    }
}

QString Notice::text() const {
    return text_->text();
}

} // namespace DoravIVA
