#pragma once
// The reference level dialog: two edits for the reference levels of channel A and C. The edits take only
// digits, backspace and the current decimal separator; "Ok" checks both texts first and, when one does
// not read, names it and stays open with nothing changed.

#include <QDialog>
#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmBezugspegel : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmBezugspegel(const std::array<float, 2>& APegel, QWidget* parent = nullptr);

    // Shows the dialog for `APegel` (A, C); on "Ok" with two good texts stores them there and returns true.
    // `runDialog` runs the dialog (nullptr: modally); tests script it instead.
    static bool Execute(std::array<float, 2>& APegel, QWidget* parent = nullptr,
                        const std::function<void(TfrmBezugspegel&)>& runDialog = {});

    const std::array<float, 2>& Pegel() const { return m_level; }
    // The "Ok" step: reads both texts; accepts the dialog or shows which text is wrong.
    void btnOkClick();

    QLineEdit* edtA = nullptr;
    QLineEdit* edtC = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnAbbrechen = nullptr;
    QLabel* lblFehler = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<float, 2> m_level;
};
