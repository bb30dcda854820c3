#pragma once

#include "engine/namerecord.h"
#include "ui/dialogs.h"

#include <QMainWindow>
#include <memory>

class QAction;
class QLabel;
class QPushButton;

namespace kvt {

// The program's one window: twelve buttons, six result labels with their
// six captions, and the File menu. It owns the NameRecord and the random
// source, runs one engine operation per command and then shows the record.
class frmKVT2Main : public QMainWindow
{
    Q_OBJECT

public:
    // Without dialogs the real ones are used; without a source, the program's
    // own never-seeded one.
    explicit frmKVT2Main(Dialogs dialogs = {}, std::unique_ptr<RandomSource> source = {}, QWidget *parent = nullptr);
    ~frmKVT2Main() override;

    const NameRecord &record() const { return m_record; }

    // Where a long result starts to be cut. Lines wrap greedily, so once the
    // part kept runs past a label's box, the rest could only ever land below
    // what the box shows; a part that does not (very long words, say) grows.
    static constexpr std::size_t ShownCharacters = 4096;

private:
    void buildControls();
    void buildMenu();
    void showResults();

    void enterNameCommand();
    void flushCommand();
    void saveCommand();
    // Runs one engine operation and shows its results.
    template <typename Operation> void run(Operation operation);

    NameRecord m_record;
    std::unique_ptr<RandomSource> m_source;
    Dialogs m_dialogs;

    QLabel *m_lblOriginal = nullptr;
    QLabel *m_lblQuarnName1 = nullptr;
    QLabel *m_lblPhase2 = nullptr;
    QLabel *m_lblPhase3 = nullptr;
    QLabel *m_lblPhase4 = nullptr;
    QLabel *m_lblPhase5 = nullptr;
    QPushButton *m_cmdEnterName = nullptr;
};

// What a result label is given of a display text: all of it, or for a very
// long one the part up to the first space past ShownCharacters.
QString shownText(TextView text, std::size_t limit = frmKVT2Main::ShownCharacters);

} // namespace kvt
