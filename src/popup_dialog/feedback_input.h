#pragma once
// The feedback dialog's three input checks, on the texts as the boxes hold them.
#include <QString>

namespace feedback {

// The description is taken when the box holds the user's own text (not the grey hint) and that
// text is more than white space.
bool IsDescriptionValid(const QString& text, int hintMark);
// An e-mail address needs an "@" somewhere (the text as typed).
bool IsEmailValid(const QString& text);
// A mobile number: after trimming white space, 11 characters, "1" first, then one of "345678".
bool IsPhoneValid(const QString& text);

}  // namespace feedback
