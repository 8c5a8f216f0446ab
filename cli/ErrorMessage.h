#pragma once
#include <string>

// The message to show for the exception being handled; call it only inside a catch block.
// Our exceptions give their own message, running out of memory gives "Out of memory", and any
// other standard exception its what().
std::string CurrentErrorMessage();
