// The compiled part of the Python module `velcor`: the same library functions as velcor-cli,
// with the interpreter's lock released while they decode and write.
#include "cli/InfoCommand.h"
#include "gif/GIFCodec.h"
#include "platform/core/Exceptions.h"
#include "python/PictureLock.h"
#include "strip/SpriteStrip.h"
#include "strip/StripFile.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <new>
#include <string>

namespace py = pybind11;

namespace {

// A failure of the picture code, on its way to Python as velcor.Error.
struct TModuleError {
    std::string File;
    std::string Message;
};

// Runs work with the interpreter's lock released, under the picture lock, and turns the
// units' failures into TModuleError naming the file.
template <class TWork>
auto RunPictureWork(const std::string& file, TWork&& work) {
    py::gil_scoped_release release;
    std::lock_guard lock(PictureMutex());
    try {
        return work();
    } catch (const Exception& error) {
        throw TModuleError{file, error.Message()};
    } catch (const std::bad_alloc&) {
        throw TModuleError{file, "Out of memory"};
    }
}

void RaiseModuleError(const TModuleError& error) {
    const py::object errorClass = py::module_::import("velcor._errors").attr("Error");
    const py::object instance = errorClass(error.File, error.Message);
    PyErr_SetObject(errorClass.ptr(), instance.ptr());
}

py::object Info(const std::filesystem::path& path) {
    const std::string file = path.string();
    const std::string json = RunPictureWork(file, [&] { return DescribeFile(file, true); });
    return py::module_::import("json").attr("loads")(json);
}

// Keyword options of a call; a name the sheet does not know is a TypeError, as for any
// Python function.
void TakeOptions(const char* function, const py::kwargs& options) {
    for (const auto& [name, value] : options)
        throw py::type_error(std::string(function) + "() got an unexpected keyword argument '" +
                             py::str(name).cast<std::string>() + "'");
}

std::string SheetName(const std::filesystem::path& source, const py::kwargs& options) {
    TakeOptions("sheet_name", options);
    return std::filesystem::path(StripFileNameFor(source.string())).filename().string();
}

py::dict Convert(const std::filesystem::path& source, const std::filesystem::path& target,
                 const py::kwargs& options) {
    TakeOptions("convert", options);
    const std::string input = source.string();
    const std::string output = target.string();
    const TStripLayout layout = RunPictureWork(input, [&] {
        TGIFImage picture;
        picture.LoadFromFile(input);
        return SaveStripFile(picture, output);
    });
    py::dict result;
    result["width"] = layout.CellWidth * layout.FrameCount;
    result["height"] = layout.CellHeight;
    result["frames"] = layout.FrameCount;
    return result;
}

} // namespace

PYBIND11_MODULE(_velcor, module) {
    module.doc() = "Velcor's GIF decoding and sprite sheets (the compiled part).";
    py::register_exception_translator([](std::exception_ptr pending) {
        try {
            if (pending)
                std::rethrow_exception(pending);
        } catch (const TModuleError& error) {
            RaiseModuleError(error);
        }
    });
    module.def("info", &Info, py::arg("path"),
               "The facts of a GIF or .dib file, as velcor-cli info --json prints them.");
    module.def("convert", &Convert, py::arg("src"), py::arg("dst"),
               "Converts the GIF src into the sheet dst.");
    module.def("sheet_name", &SheetName, py::arg("src"),
               "The file name (without folder) that the sheet of src gets with these options.");
}
