// The decimal separator the user chose, for the numbers of the console and the report.
#pragma once

#include <string>

namespace tort::platform {

// Linux: the one of the locale the environment names (LC_ALL, LC_NUMERIC, LANG), '.' when
// it names none this machine has. Windows: the regional setting (Control Panel, Region,
// Decimal symbol), which may be more than one character.
std::string UserDecimalSeparator();

}  // namespace tort::platform
