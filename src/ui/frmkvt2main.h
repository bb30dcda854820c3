#pragma once

#include "engine/namerecord.h"
#include "ui/dialogs.h"

#include <QMainWindow>
#include <array>
#include <memory>

class QAction;
class QLabel;
class QPushButton;

namespace kvt {

class Announcer;
class ResultLabel;

// The program's one window: twelve buttons, six result labels with their
// six captions, and the File menu. It owns the NameRecord and the random
// source, runs one engine operation per command and then shows the record.
class frmKVT2Main : public QMainWindow
{
    Q_OBJECT

public:
    // Without dialogs the real ones are used; without a source, the program's
    // own, which starts from the same fixed seed at every start.
    explicit frmKVT2Main(Dialogs dialogs = {}, std::unique_ptr<RandomSource> source = {}, QWidget *parent = nullptr);
    ~frmKVT2Main() override;

    const NameRecord &record() const { return m_record; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void buildMenu();
    struct Result
    {
        Display display;
        ResultLabel *label;
        const QLabel *caption;
        const Text &text;
    };
    // The six results in reading order: top to bottom, left to right.
    std::array<Result, 6> results() const;
    // Gives the labels of the display texts in `set` their texts again.
    void showResults(Displays set);
    // Has screen readers speak those results, each after its caption.
    void announceResults(Displays set);
    void keepLogicalSize();

    void enterNameCommand();
    void flushCommand();
    void saveCommand();
    // Runs one engine operation, and shows and announces the results it set.
    template <typename Operation> void run(Operation operation);

    NameRecord m_record;
    std::unique_ptr<RandomSource> m_source;
    Dialogs m_dialogs;

    ResultLabel *m_lblOriginal = nullptr;
    ResultLabel *m_lblQuarnName1 = nullptr;
    ResultLabel *m_lblPhase2 = nullptr;
    ResultLabel *m_lblPhase3 = nullptr;
    ResultLabel *m_lblPhase4 = nullptr;
    ResultLabel *m_lblPhase5 = nullptr;
    std::array<const QLabel *, 6> m_captions{};
    QPushButton *m_cmdEnterName = nullptr;
    Announcer *m_announcer = nullptr;
};

} // namespace kvt
