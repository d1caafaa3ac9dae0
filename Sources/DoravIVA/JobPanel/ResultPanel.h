#pragma once

#include "TalvoKit/Job/JobResult.h"

#include <QFrame>
#include <optional>

class QGridLayout;

namespace DoravIVA {

/// What the finished job added: how many subtitles, what was removed or left untranslated, and
/// the new file's name.
class ResultPanel : public QFrame {
    Q_OBJECT

public:
    explicit ResultPanel(QWidget* parent = nullptr);

    void setResult(const TalvoKit::JobResult& result);
    /// The labels of the rows shown, in order.
    QStringList rowLabels() const;

private:
    QGridLayout* grid_;
    std::optional<TalvoKit::JobResult> result_;
};

} // namespace DoravIVA
