// The compiled part of the Python module `velcor`: the same library functions as velcor-cli,
// with the interpreter's lock released while they decode and write.
#include "cli/ErrorMessage.h"
#include "cli/InfoCommand.h"
#include "gif/GIFCodec.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "python/PictureLock.h"
#include "python/PixelBlock.h"
#include "python/SheetKeywords.h"
#include "strip/FrameComposer.h"
#include "strip/SheetConversion.h"
#include "strip/SheetData.h"
#include "strip/SheetLayout.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
    } catch (...) {
        throw TModuleError{file, CurrentErrorMessage()};  // worded as velcor-cli words it
    }
}

void RaiseModuleError(const TModuleError& error) {
    const py::object errorClass = py::module_::import("velcor._errors").attr("Error");
    const py::object instance = errorClass(error.File, error.Message);
    PyErr_SetObject(errorClass.ptr(), instance.ptr());
}

py::object ParseJson(const std::string& text) {
    return py::module_::import("json").attr("loads")(text);
}

py::object Info(const std::filesystem::path& path) {
    const std::string file = path.string();
    return ParseJson(RunPictureWork(file, [&] { return DescribeFile(file, true); }));
}

// Converts as velcor.convert does; returns the data file's text.
std::string ConvertToText(const std::filesystem::path& source, const std::filesystem::path& target,
                          const py::kwargs& keywords) {
    const TSheetOptions options = SheetOptionsFrom("convert", keywords);
    const std::string input = source.string();
    const std::string output = target.string();
    CheckSheetOptionsFor(options, output);
    // Replacing the GIF by its own sheet would lose it.
    std::error_code unknown;
    if (std::filesystem::equivalent(source, target, unknown))
        throw py::value_error("src and dst are the same file: " + output);
    const TSheetResult result =
        RunPictureWork(input, [&] { return ConvertGIFFile(input, output, options); });
    for (const std::string& warning : result.Warnings)
        if (PyErr_WarnEx(PyExc_UserWarning, (input + ": " + warning).c_str(), 1) < 0)
            throw py::error_already_set();  // warnings turned into errors
    return SheetDataText(result);
}

py::object Convert(const std::filesystem::path& source, const std::filesystem::path& target,
                   const py::kwargs& keywords) {
    return ParseJson(ConvertToText(source, target, keywords));
}

std::string SheetName(const std::filesystem::path& source, const py::kwargs& keywords) {
    const TSheetOptions options = SheetOptionsFrom("sheet_name", keywords);
    const std::string name = SheetFileNameFor(source.string(), options);
    CheckSheetOptionsFor(options, name);
    return std::filesystem::path(name).filename().string();
}

// Every frame of a picture as RGBA rows, in one block: frame after frame, row after row
// from the top.
struct TFramePixels {
    int Width = 0;
    int Height = 0;
    TPixelBlock Pixels;  // every byte is written by a frame's copy
    std::vector<int> DurationsMs;
};

TFramePixels ComposeFrames(const std::string& input, bool composed) {
    TGIFImage picture;
    {
        // Read without decoding frame 0 into its bitmap, as loading does: the composer decodes
        // every frame itself, and for a single large frame the second decoding doubled the time.
        TFileStream file(input, fmOpenRead);
        picture.ReadStream(file.Size() - file.Position(), file, false);
    }
    if (picture.FrameCount() <= 0)
        RaiseInvalidGraphicOperation("The GIF picture has no frames");
    TFrameComposer composer(picture, composed ? TFrameMode::Composed : TFrameMode::Raw);
    if (composer.Width() < 1 || composer.Height() < 1)
        RaiseInvalidGraphicOperation(composed ? "The GIF picture's screen has no pixels"
                                              : "The GIF picture's first frame has no pixels");
    TFramePixels frames;
    frames.Width = composer.Width();
    frames.Height = composer.Height();
    const long long rowBytes = (long long)frames.Width * long(sizeof(TRGBA));
    const long long frameBytes = rowBytes * frames.Height;
    if (frameBytes > MaxSheetBytes / composer.FrameCount())
        throw EOutOfResources(FormatText(
            "The %d frames would be too large (%d x %d pixels each, more than 1 GiB together)",
            composer.FrameCount(), frames.Width, frames.Height));
    // Not cleared first: for many frames that pass over the memory is a good part of the time.
    frames.Pixels = TPixelBlock(size_t(frameBytes) * size_t(composer.FrameCount()));
    // Each frame is composed in its place in the block, over a copy of the frame before it.
    auto* const first = reinterpret_cast<TRGBA*>(frames.Pixels.Data());
    const size_t framePixels = size_t(frames.Width) * size_t(frames.Height);
    for (int index = 0; index < composer.FrameCount(); ++index) {
        if (index % 2 == 0)
            composer.DecodeFrames(index, index + 2);
        TRGBA* const screen = first + framePixels * size_t(index);
        if (index > 0 && composed)
            std::memcpy(screen, screen - framePixels, size_t(frameBytes));
        composer.UseScreen(screen);
        composer.Compose(index);
        // Each frame is composed once: its pixels and compressed data are not needed again,
        // and their memory serves the frames after it (fresh pages cost the kernel's clearing).
        composer.ReleaseFrame(index);
        picture.FrameAt(index).ReleaseCodeStream();
        const int delay = picture.FrameAt(index).DelayMs();
        frames.DurationsMs.push_back(delay > 0 ? delay : DefaultFrameMs);
    }
    return frames;
}

py::tuple Frames(const std::filesystem::path& path, bool composed) {
    const std::string input = path.string();
    TFramePixels frames = RunPictureWork(input, [&] { return ComposeFrames(input, composed); });
    // One array owns the block (the capsule takes it over and frees it with the array); each
    // frame is a view of it, so nothing is copied.
    const auto count = py::ssize_t(frames.DurationsMs.size());
    uint8_t* pixels = frames.Pixels.Data();
    const py::capsule owner(frames.Pixels.Mapping(), [](void* block) {
        TPixelBlock::Free(static_cast<TPixelBlock::TMapping*>(block));
    });
    frames.Pixels.Release();
    const py::array_t<uint8_t> all({count, py::ssize_t(frames.Height), py::ssize_t(frames.Width),
                                    py::ssize_t(4)},
                                   pixels, owner);
    py::list arrays;
    for (py::ssize_t index = 0; index < count; ++index)
        arrays.append(all[py::int_(index)]);
    return py::make_tuple(arrays, py::cast(frames.DurationsMs));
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
    module.def("frames", &Frames, py::arg("path"), py::arg("composed") = true,
               "(frames, durations): every frame as a uint8 array of shape (H, W, 4), RGBA,\n"
               "composed as a viewer shows it (else each frame's own pixels alone), and each\n"
               "frame's duration in ms as the sheet's data file gives it.");
    module.def("convert", &Convert, py::arg("src"), py::arg("dst"),
               "Converts the GIF src into the sheet dst, with the options of velcor-cli convert\n"
               "as keywords (max_width=512 for --max-width 512, data=True for --data); returns\n"
               "what the data file holds.");
    // For callers that want the data only now and then: parsing it costs as much as a tenth
    // of converting a small GIF.
    module.def("_convert_text", &ConvertToText, py::arg("src"), py::arg("dst"),
               "velcor.convert, returning the data file's JSON text unparsed.");
    module.def("sheet_name", &SheetName, py::arg("src"),
               "The file name (without folder) that the sheet of src gets with these options.");
}
