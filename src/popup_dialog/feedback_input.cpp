#include "popup_dialog/feedback_input.h"

namespace feedback {

bool IsDescriptionValid(const QString& text, int hintMark) {
    return !text.isEmpty() && hintMark == 0 && !text.trimmed().isEmpty();
}

bool IsEmailValid(const QString& text) { return !text.isEmpty() && text.contains(QLatin1Char('@')); }

bool IsPhoneValid(const QString& text) {
    const QString phone = text.trimmed();
    return phone.size() == 11 && phone[0] == QLatin1Char('1') && QStringLiteral("345678").contains(phone[1]);
}

}  // namespace feedback
