#pragma once

#include "engine/text.h"

#include <QLabel>
#include <memory>
#include <optional>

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

    // Shows `text`, as much of it as the box holds. The label refers to
    // `text` from then on and keeps no copy of it: `text` must live as long as
    // the label, and the label be given it again whenever it is set.
    void showResult(const Text &text);
    void showResult(Text &&) = delete;
    // The whole text last given to showResult(). Only the part shown is
    // converted when a result comes; all of it, the first time it is asked
    // for after that.
    const QString &result() const;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void fit(TextView text);
    void announce();
    int probeHeight(const QString &text);
    QString selectedResult() const;

    const Text *m_result = nullptr;         // owned by whoever gave it
    mutable std::optional<QString> m_whole; // the result whole, once asked for
    std::size_t m_laidOut = 0;              // characters of the result the fitting looked at
    Text m_start;                           // those characters and the one after them
    bool m_cut = false;                     // the label ends in "…"
    qsizetype m_shown = 0;                  // UTF-16 units of the result shown before the "…"
    std::unique_ptr<QLabel> m_probe;
};

} // namespace kvt
