#pragma once

#include <QWidget>
#include <optional>
#include <string>

class QComboBox;

namespace DoravIVA {

/// The «Codificación» choice for a subtitle file that is not UTF-8: the encodings such files come
/// in, the one it is read in selected. Choosing one says so with `encodingChosen`.
class EncodingPicker : public QWidget {
    Q_OBJECT

public:
    explicit EncodingPicker(QWidget* parent = nullptr);

    /// Selects `encoding` (listing it when it is none of the usual ones), or asks for a choice
    /// when the file could not tell it.
    void setEncoding(const std::optional<std::string>& encoding);

    QComboBox* picker() const { return picker_; }

signals:
    void encodingChosen(const std::string& name);

private:
    QComboBox* picker_;
};

} // namespace DoravIVA
