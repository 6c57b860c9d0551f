#include "dialogs/Windows1252Validator.h"

#include "cipher/Windows1252.h"

namespace dialogs {

QValidator::State Windows1252Validator::validate(QString& input, int& /*pos*/) const
{
    for (const char32_t c : input.toStdU32String()) {
        if (!cipher::toWindows1252(c)) {
            ++refusals_;
            return Invalid;
        }
    }
    return Acceptable;
}

} // namespace dialogs
