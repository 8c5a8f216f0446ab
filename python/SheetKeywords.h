#pragma once
// Python keyword arguments as sheet options: the names of velcor-cli's convert options with
// underscores for dashes, the values as Python gives them.
#include "strip/SheetOptions.h"

#include <pybind11/pybind11.h>

#include <string>

// Unknown names raise TypeError (as for any Python function, naming the function); values
// that the option cannot take, and combinations that cannot work, raise ValueError with the
// option's own message. None (and False for data) leaves an option at its default.
TSheetOptions SheetOptionsFrom(const char* function, const pybind11::kwargs& keywords);

// ValueError for options that cannot make a sheet under this file name.
void CheckSheetOptionsFor(const TSheetOptions& options, const std::string& output);
