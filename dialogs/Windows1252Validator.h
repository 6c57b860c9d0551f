#pragma once
// The password boxes' validator: a password is keyed as Windows-1252 bytes, so a box takes only
// characters that Windows-1252 holds.

#include <QValidator>

namespace dialogs {

// Refuses, whole, any text that holds a character outside Windows-1252, typed or pasted.
class Windows1252Validator final : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override;

    // How many texts it has refused so far: whether a refusal of the box was its own, or the
    // box's length limit.
    int refusals() const { return refusals_; }

private:
    mutable int refusals_ = 0;
};

} // namespace dialogs
