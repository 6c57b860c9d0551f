#pragma once
// The passwords of the window for many files: the first box of the window's definition, and more
// that the person adds (Another password), each masked and held to the password rule as the
// dialogs' box is, numbered as they stand. A password is named by its box's number only. The boxes
// are read as the passwords' bytes only when a look or a run takes them, into copies that are
// wiped when they go.

#include "dialogs/ManyFilesFacts.h"

#include <QObject>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace dialogs {

class PasswordBoxes : public QObject {
    Q_OBJECT

public:
    // At most this many boxes, this many a line.
    static constexpr int kMostBoxes = 6;
    static constexpr int kBoxesPerLine = 3;

    // `first` and its number's label stand in `grid`; `another` adds a box.
    PasswordBoxes(QLineEdit* first, QLabel* firstNumber, QGridLayout* grid, QPushButton* another);

    int count() const { return static_cast<int>(boxes_.size()); }
    // Box `number` (from 1).
    QLineEdit* box(int number) const { return boxes_.at(static_cast<std::size_t>(number - 1)); }
    // Whether `widget` is one of the boxes.
    bool holds(const QWidget* widget) const;
    // How many boxes hold some text.
    int filled() const;
    // The box that holds text, where only one does.
    QLineEdit* onlyFilled() const;

    // Adds an empty box after the last (up to kMostBoxes) and gives it the focus.
    void add();
    void setEnabled(bool enabled);

    // What the boxes hold, as a look or a run takes it: the bytes of each password that passes the
    // rule, in the boxes' order, a box that repeats an earlier one left out; wiped when it goes.
    struct Taken {
        std::vector<std::string> passwords;
        PasswordNumbers numbers;                       // each one's box
        std::optional<int> tooShort;                   // the first box holding fewer characters than the rule asks
        std::optional<std::pair<int, int>> repeated;   // (earlier, later): a box holding an earlier one's password

        Taken() = default;
        Taken(Taken&&) noexcept = default;
        Taken& operator=(Taken&&) noexcept = default;
        Taken(const Taken&) = delete;
        Taken& operator=(const Taken&) = delete;
        ~Taken();
    };
    Taken take() const;

signals:
    // A box's text changed, or a box was added.
    void changed();
    // A box refused what was typed or pasted.
    void refused();

private:
    void adopt(QLineEdit* box, QLabel* number);

    QGridLayout* grid_;
    QPushButton* another_;
    std::vector<QLineEdit*> boxes_;
    std::vector<QLabel*> numbers_;
};

} // namespace dialogs
