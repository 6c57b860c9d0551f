#include "dialogs/PasswordBoxes.h"

#include "cipher/Password.h"
#include "dialogs/StatusText.h"
#include "dialogs/Windows1252Validator.h"
#include "toolkit/PasswordBox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace dialogs {

PasswordBoxes::PasswordBoxes(QLineEdit* first, QLabel* firstNumber, QGridLayout* grid, QPushButton* another)
    : QObject(first), grid_(grid), another_(another)
{
    adopt(first, firstNumber);
    connect(another_, &QPushButton::clicked, this, &PasswordBoxes::add);
}

PasswordBoxes::Taken::~Taken()
{
    for (std::string& password : passwords) {
        cipher::wipeSecret(password);
    }
}

// A box as every box is: masked, refusing what a password cannot hold, as long as a password can be.
void PasswordBoxes::adopt(QLineEdit* box, QLabel* number)
{
    box->setEchoMode(QLineEdit::Password);
    box->setValidator(new Windows1252Validator(box));
    box->setMaxLength(static_cast<int>(cipher::kLongestPassword));
    // The window's style sheet gives every password box the first one's look, by this property,
    // its mask character too: a line edit takes that from its style only when told the style changed.
    box->setProperty("passwordBox", true);
    box->style()->unpolish(box);
    box->style()->polish(box);
    QEvent styleChanged(QEvent::StyleChange);
    QCoreApplication::sendEvent(box, &styleChanged);
    boxes_.push_back(box);
    numbers_.push_back(number);
    connect(box, &QLineEdit::textChanged, this, &PasswordBoxes::changed);
    connect(box, &QLineEdit::inputRejected, this, &PasswordBoxes::refused);
    if (boxes_.size() > 1) {
        // Numbers are shown once there is more than one box: the rows name passwords by them.
        for (std::size_t i = 0; i < boxes_.size(); ++i) {
            boxes_[i]->setAccessibleName(passwordBoxName(static_cast<int>(i) + 1));
            numbers_[i]->setVisible(true);
        }
    }
    // A screen reader names a box by the label it is the buddy of (shown or not), rather than by
    // the box's own name: the number alone would be read as "1".
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        numbers_[i]->setAccessibleName(boxes_[i]->accessibleName());
    }
}

bool PasswordBoxes::holds(const QWidget* widget) const
{
    return std::find(boxes_.begin(), boxes_.end(), widget) != boxes_.end();
}

int PasswordBoxes::filled() const
{
    return static_cast<int>(std::count_if(boxes_.begin(), boxes_.end(), [](const QLineEdit* box) {
        return !box->text().isEmpty();
    }));
}

QLineEdit* PasswordBoxes::onlyFilled() const
{
    QLineEdit* only = nullptr;
    for (QLineEdit* box : boxes_) {
        if (!box->text().isEmpty()) {
            if (only) {
                return nullptr;
            }
            only = box;
        }
    }
    return only;
}

void PasswordBoxes::add()
{
    if (count() >= kMostBoxes) {
        return;
    }
    QWidget* parent = boxes_.front()->parentWidget();
    const int number = count() + 1;
    auto* box = new toolkit::PasswordBox(parent);
    box->setObjectName(QStringLiteral("txtpwd%1").arg(number));
    box->setToolTip(boxes_.front()->toolTip());
    auto* label = new QLabel(QString::number(number), parent);
    label->setObjectName(QStringLiteral("passwordNumber%1").arg(number));
    label->setBuddy(box);
    const int line = (number - 1) / kBoxesPerLine;
    const int column = 2 * ((number - 1) % kBoxesPerLine);
    grid_->addWidget(label, line, column);
    grid_->addWidget(box, line, column + 1);
    // In the order of the keys, each box comes after the one before it.
    QWidget::setTabOrder(boxes_.back(), box);
    QWidget::setTabOrder(box, another_);
    adopt(box, label);
    box->show();
    label->show();
    another_->setEnabled(count() < kMostBoxes);
    box->setFocus();
    emit changed();
}

void PasswordBoxes::setEnabled(bool enabled)
{
    for (QLineEdit* box : boxes_) {
        box->setEnabled(enabled);
    }
    another_->setEnabled(enabled && count() < kMostBoxes);
}

PasswordBoxes::Taken PasswordBoxes::take() const
{
    Taken taken;
    taken.passwords.reserve(boxes_.size());   // never moved about as it grows
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        const QString text = boxes_[i]->text();
        if (text.isEmpty()) {
            continue;
        }
        std::string typed = text.toStdString();
        cipher::PasswordProblem problem = cipher::PasswordProblem::None;
        std::optional<std::string> bytes = cipher::passwordKeyBytes(typed, problem);
        cipher::wipeSecret(typed);
        if (!bytes) {
            // The validator and the length keep every other problem out of a box.
            if (!taken.tooShort) {
                taken.tooShort = number;
            }
            continue;
        }
        const auto same = std::find(taken.passwords.begin(), taken.passwords.end(), *bytes);
        if (same != taken.passwords.end()) {
            if (!taken.repeated) {
                taken.repeated = std::pair(taken.numbers[static_cast<std::size_t>(same - taken.passwords.begin())], number);
            }
            cipher::wipeSecret(*bytes);
            continue;
        }
        // Copied, not moved: a moved short string leaves its bytes behind, where no wipe reaches.
        taken.passwords.push_back(*bytes);
        cipher::wipeSecret(*bytes);
        taken.numbers.push_back(number);
    }
    return taken;
}

} // namespace dialogs
