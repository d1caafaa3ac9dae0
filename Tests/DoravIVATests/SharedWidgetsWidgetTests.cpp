#include "DoravIVA/Settings/ProviderPicker.h"
#include "DoravIVA/Widgets/Notice.h"
#include "DoravIVA/Widgets/Style.h"
#include "DoravIVA/Widgets/SymbolIcon.h"
#include "Support/Sandbox.h"
#include "TalvoKit/Translate/Engines/Provider.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

using namespace DoravIVA;

namespace {

/// How far a colour stands from the window background, by lightness.
int distanceFromWindow(const QColor& colour) {
    return std::abs(colour.lightness() - QApplication::palette().color(QPalette::Window).lightness());
}

} // namespace

/// What every screen shares: muted text, notices, the icons.
class SharedWidgetsWidgetTests : public QObject {
    Q_OBJECT

public:
    explicit SharedWidgetsWidgetTests(QString sandbox) : sandbox_(std::move(sandbox)) {}

private slots:
    void mutedTextStaysFainterThanPlainTextWhenItsRowIsDisabled() {
        QWidget row;
        auto* layout = new QVBoxLayout(&row);
        auto* plain = new QLabel(QStringLiteral("Solo diálogo"), &row);
        auto* muted = Style::mutedLabel(QStringLiteral("Quita descripciones de sonido."), &row);
        layout->addWidget(plain);
        layout->addWidget(muted);
        row.show();

        const auto drawn = [](const QLabel* label, QPalette::ColorGroup group) {
            return label->palette().color(group, label->foregroundRole());
        };
        QCOMPARE(muted->foregroundRole(), QPalette::WindowText);
        QCOMPARE(drawn(muted, QPalette::Active), Style::muted());
        QVERIFY(distanceFromWindow(drawn(muted, QPalette::Active)) <
                distanceFromWindow(drawn(plain, QPalette::Active)));

        row.setEnabled(false);
        QVERIFY(!muted->isEnabled());
        QVERIFY2(distanceFromWindow(drawn(muted, QPalette::Disabled)) <
                     distanceFromWindow(drawn(plain, QPalette::Disabled)),
                 qPrintable(drawn(muted, QPalette::Disabled).name() + " vs " +
                            drawn(plain, QPalette::Disabled).name()));
    }

    void labelsInsideAButtonKeepTheirMutedColour() {
        // The provider rows are buttons; their notes must not take the button's text colour.
        ProviderPicker picker;
        picker.show();
        for (const auto& provider : TalvoKit::Provider::all()) {
            QAbstractButton* row = picker.row(provider.id);
            QLabel* note = nullptr;
            for (QLabel* label : row->findChildren<QLabel*>())
                if (label->text() == QString::fromStdString(provider.note))
                    note = label;
            if (note == nullptr)
                QFAIL(provider.id.c_str());
            QCOMPARE(note->foregroundRole(), QPalette::WindowText);
            QCOMPARE(note->palette().color(QPalette::Active, note->foregroundRole()), Style::muted());
        }
    }

    void everyProviderAndScreenIconIsOneOfOurOwnGlyphs() {
        std::vector<std::string> symbols = {"gearshape",
                                            "film",
                                            "character.bubble",
                                            "info.circle",
                                            "exclamationmark.triangle",
                                            "checkmark.circle.fill"};
        for (const auto& provider : TalvoKit::Provider::all())
            symbols.push_back(provider.symbol);
        (void)SymbolIcon::icon("film"); // registers the bundled resources
        for (const auto& symbol : symbols) {
            const QString bundled = QStringLiteral(":/symbols/%1.svg").arg(QString::fromStdString(symbol));
            QVERIFY2(QFile::exists(bundled), qPrintable(bundled));
            QVERIFY(!Style::symbol(symbol, 16, Qt::black).isNull());
        }
    }

    void aNoticeChangesKindAndText() {
        Notice notice(Notice::Kind::info, QStringLiteral("Todo listo."));
        QCOMPARE(notice.kind(), Notice::Kind::info);
        notice.setNotice(Notice::Kind::warning, QStringLiteral("Falta la clave."));
        QCOMPARE(notice.kind(), Notice::Kind::warning);
        QCOMPARE(notice.text(), "Falta la clave.");
    }

private:
    QString sandbox_;
};

DORAVIVA_SANDBOXED_WIDGET_TEST_MAIN(SharedWidgetsWidgetTests)

#include "SharedWidgetsWidgetTests.moc"
