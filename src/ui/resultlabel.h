#pragma once

#include "engine/text.h"

#include <QLabel>
#include <memory>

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
    // The whole text last given to showResult().
    const QString &result() const { return m_result; }

    // Where a long result starts to be cut before it is laid out at all.
    // Lines wrap greedily, so once the part kept runs past the box, the rest
    // could only ever land below what the box shows; a part that does not
    // (very long words, say) grows.
    static constexpr std::size_t CutCharacters = 4096;

    // The part of a very long text that is laid out: all of it, or the part
    // up to the first space at or past `limit`.
    static TextView keptPart(TextView text, std::size_t limit);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QString laidOutPart(TextView text) const;
    qsizetype keptLength(const QString &text);
    bool fitsBox(const QString &text);
    QString selectedResult() const;

    QString m_result;
    Text m_source; // the result as the engine gave it
    bool m_hasResult = false;
    qsizetype m_kept = 0; // characters of the result shown before the ellipsis
    std::unique_ptr<QLabel> m_probe;
};

} // namespace kvt
