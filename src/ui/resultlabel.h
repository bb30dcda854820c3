#pragma once

#include "engine/text.h"

#include <QLabel>
#include <memory>
#include <variant>

namespace kvt {

// A label that shows one result of the name engine inside its fixed box.
// It shows only whole lines: a text that goes on past the last line that
// fits ends that line with "…". Copying a selection that reaches the "…", and
// the accessibility tree, still give the whole text.
class ResultLabel : public QLabel
{
    Q_OBJECT

public:
    // `tooltip` says what the label shows; screen readers read it as the
    // description of the result.
    ResultLabel(const QString &tooltip, QWidget *parent);
    ~ResultLabel() override;

    // Shows `text`, as much of it as the box holds.
    void showResult(TextView text);
    // The whole text last given to showResult(). Only the part shown is
    // converted when a result comes; all of it, the first time it is asked
    // for.
    const QString &result() const;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    bool holds(TextView text, bool wholly) const;
    void fit(TextView text);
    void announce();
    int probeHeight(const QString &text);
    QString selectedResult() const;

    // The result, held once: as the engine gave it until its whole text is
    // asked for, then as that text.
    mutable std::variant<Text, QString> m_result;
    std::size_t m_laidOut = 0; // characters of the result the fitting looked at
    bool m_cut = false;        // the label ends in "…"
    qsizetype m_shown = 0;     // UTF-16 units of the result shown before the "…"
    std::unique_ptr<QLabel> m_probe;
};

} // namespace kvt
