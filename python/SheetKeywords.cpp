#include "python/SheetKeywords.h"

#include "platform/core/Exceptions.h"

#include <algorithm>
#include <vector>

namespace py = pybind11;

namespace {

std::string OptionName(std::string keyword) {
    std::replace(keyword.begin(), keyword.end(), '_', '-');
    return keyword;
}

// Frame numbers as velcor-cli's range text, runs of consecutive frames as spans: [0, 1, 2, 4]
// is "0-2,4", so both report a bad range alike.
std::string RangeText(const py::handle& frames) {
    std::vector<long long> numbers;
    for (const py::handle frame : frames) {
        if (!py::isinstance<py::int_>(frame) || py::isinstance<py::bool_>(frame))
            throw py::value_error("--range wants frame numbers, not " +
                                  py::repr(frame).cast<std::string>());
        numbers.push_back(frame.cast<long long>());
    }
    std::string text;
    for (size_t first = 0; first < numbers.size();) {
        size_t last = first;
        while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1)
            ++last;
        // Appended piece by piece: g++ 12 warns falsely on "," + std::string temporaries.
        if (!text.empty())
            text += ',';
        text += std::to_string(numbers[first]);
        if (last > first) {
            text += '-';
            text += std::to_string(numbers[last]);
        }
        first = last + 1;
    }
    return text;
}

// The option's text as velcor-cli would take it. Numbers, strings and paths as they are; a
// frame range also as a list of frame numbers; data=True asks for the data file under its
// default name.
std::string OptionText(const std::string& name, const py::handle& value) {
    if (py::isinstance<py::bool_>(value)) {
        if (name == "data")
            return "";
        throw py::value_error("--" + name + " does not take True or False");
    }
    if (py::isinstance<py::int_>(value) || py::isinstance<py::str>(value))
        return py::str(value).cast<std::string>();
    if (name == "data" && py::hasattr(value, "__fspath__"))
        return py::module_::import("os").attr("fspath")(value).cast<std::string>();
    if (name == "range" && py::isinstance<py::iterable>(value))
        return RangeText(value);
    throw py::value_error("--" + name + " does not take " + py::repr(value).cast<std::string>());
}

} // namespace

TSheetOptions SheetOptionsFrom(const char* function, const py::kwargs& keywords) {
    TSheetOptions options;
    for (const auto& [keyword, value] : keywords) {
        const std::string given = keyword.cast<std::string>();
        const std::string name = OptionName(given);
        if (given.find('-') != std::string::npos || !IsSheetOption(name))
            throw py::type_error(std::string(function) +
                                 "() got an unexpected keyword argument '" + given + "'");
        if (value.is_none() || (name == "data" && py::isinstance<py::bool_>(value) &&
                                !value.cast<bool>()))
            continue;
        try {
            ParseSheetOption(options, name, OptionText(name, value));
        } catch (const EConvertError& error) {
            throw py::value_error(error.Message());
        }
    }
    try {
        CheckSheetOptions(options);
    } catch (const EConvertError& error) {
        throw py::value_error(error.Message());
    }
    return options;
}

void CheckSheetOptionsFor(const TSheetOptions& options, const std::string& output) {
    if (options.BackgroundGiven && options.BackgroundTransparent &&
        SheetFormatFor(options, output) != TSheetFormat::Png)
        throw py::value_error("--background transparent needs a PNG sheet (--format png)");
}
