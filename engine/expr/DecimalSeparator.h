// The character that stands for the decimal point where numbers of the
// expression language become program texts and back: in the text a number
// gives (Evaluate's answer, a bound name's arguments, a concatenation) and in
// the texts read as numbers (a bound name's answer, a STRING field, a text
// literal). Number literals in an expression always use '.', as ',' separates
// arguments. One setting for the process, made by the Locale request.
#pragma once

namespace TavorenDrv::DecimalSeparator {

// '.' until set.
char Get();
// '.' or ','.
void Set(char c);

}  // namespace TavorenDrv::DecimalSeparator
