#include "DoravIVA/Widgets/EncodingPicker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <array>

namespace DoravIVA {
namespace {

/// The encodings of subtitle files that do not say theirs, by the scripts they are written in.
constexpr std::array<const char*, 14> usualEncodings = {
    "windows-1252", "ISO-8859-15",  "windows-1250", "ISO-8859-2", "windows-1251", "KOI8-R",    "ISO-8859-7",
    "windows-1253", "windows-1254", "windows-1256", "GB18030",    "Big5",         "Shift_JIS", "EUC-KR"};

} // namespace

EncodingPicker::EncodingPicker(QWidget* parent) : QWidget(parent), picker_(new QComboBox(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Codificación"), this);
    label->setBuddy(picker_);
    layout->addWidget(label);
    layout->addWidget(picker_, 1);
    picker_->setAccessibleName(QStringLiteral("Codificación"));
    picker_->setToolTip(QStringLiteral("La codificación en que se lee el archivo de subtítulos"));
    for (const char* name : usualEncodings)
        picker_->addItem(QString::fromLatin1(name));
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        if (const QString name = picker_->itemText(index);
            index >= 0 && !name.isEmpty() && picker_->itemData(index).toString() != QStringLiteral("ask"))
            emit encodingChosen(name.toStdString());
    });
}

void EncodingPicker::setEncoding(const std::optional<std::string>& encoding) {
    const QSignalBlocker quiet(picker_);
    const int ask = picker_->findData(QStringLiteral("ask"));
    if (!encoding) {
        if (ask < 0)
            picker_->insertItem(0, QStringLiteral("Elegí una…"), QStringLiteral("ask"));
        picker_->setCurrentIndex(0);
        return;
    }
    if (ask >= 0)
        picker_->removeItem(ask);
    const QString name = QString::fromStdString(*encoding);
    if (picker_->findText(name) < 0)
        picker_->insertItem(0, name);
    picker_->setCurrentIndex(picker_->findText(name));
}

} // namespace DoravIVA
