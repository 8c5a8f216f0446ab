#include "platform/graphics/JPEGImage.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

// libjpeg reports fatal errors through a callback that must not return; it jumps back to the
// step that called the library, which turns the failure into an exception. The steps below
// hold no object with a destructor, so the jump skips no clean-up.
struct TJPEGErrors {
    jpeg_error_mgr Public;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

// Progressive files can ask for thousands of nearly empty scans, each of which costs a pass
// over the whole picture; real files have a few dozen at most.
constexpr int MaxScans = 1000;

void ErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<TJPEGErrors*>(info->err);
    info->err->format_message(info, errors->Message);
    std::longjmp(errors->Jump, 1);
}

// Warnings mark damaged but readable data: the picture is kept, nothing is printed.
void OutputMessage(j_common_ptr) {}

void MonitorProgress(j_common_ptr info) {
    if (!info->is_decompressor)
        return;
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > MaxScans) {
        auto* errors = reinterpret_cast<TJPEGErrors*>(info->err);
        std::snprintf(errors->Message, sizeof(errors->Message), "too many scans");
        std::longjmp(errors->Jump, 1);
    }
}

struct TJPEGDecoder {
    jpeg_decompress_struct Info{};
    TJPEGErrors Errors{};
    jpeg_progress_mgr Progress{};

    TJPEGDecoder() {
        Info.err = jpeg_std_error(&Errors.Public);
        Errors.Public.error_exit = ErrorExit;
        Errors.Public.output_message = OutputMessage;
        Progress.progress_monitor = MonitorProgress;
    }
    // Safe also when creation failed: the struct starts zeroed.
    ~TJPEGDecoder() { jpeg_destroy_decompress(&Info); }
    TJPEGDecoder(const TJPEGDecoder&) = delete;
    TJPEGDecoder& operator=(const TJPEGDecoder&) = delete;
};

bool ReadHeader(TJPEGDecoder& decoder, const uint8_t* data, size_t size) {
    if (setjmp(decoder.Errors.Jump))
        return false;
    jpeg_create_decompress(&decoder.Info);
    decoder.Info.progress = &decoder.Progress;
    decoder.Info.mem->max_memory_to_use = long(MaxSurfaceBytes);
    jpeg_mem_src(&decoder.Info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&decoder.Info, TRUE);
    decoder.Info.out_color_space = JCS_EXT_BGR;
    jpeg_calc_output_dimensions(&decoder.Info);
    return true;
}

bool ReadPixels(TJPEGDecoder& decoder, uint8_t* bottomRow, int rowBytes, int height) {
    if (setjmp(decoder.Errors.Jump))
        return false;
    jpeg_start_decompress(&decoder.Info);
    while (decoder.Info.output_scanline < decoder.Info.output_height) {
        // Scanlines come top first; the surface keeps the bottom row first.
        JSAMPROW row = bottomRow + (height - 1 - int(decoder.Info.output_scanline)) * rowBytes;
        jpeg_read_scanlines(&decoder.Info, &row, 1);
    }
    return true;
}

[[noreturn]] void RaiseInvalidJPEG(const TJPEGDecoder& decoder) {
    RaiseInvalidGraphic(FormatText("JPEG image is not valid (%s)", decoder.Errors.Message));
}

// The decoder's buffer for the whole picture, which files of several scans need: one 16-bit
// coefficient a sample, for every block of every component.
int64_t CoefficientBytes(const jpeg_decompress_struct& info) {
    if (!jpeg_has_multiple_scans(const_cast<jpeg_decompress_struct*>(&info)))
        return 0;
    int64_t bytes = 0;
    for (int index = 0; index < info.num_components; ++index) {
        const jpeg_component_info& component = info.comp_info[index];
        bytes += int64_t(component.width_in_blocks + component.h_samp_factor) *
                 (component.height_in_blocks + component.v_samp_factor) * DCTSIZE2 *
                 int64_t(sizeof(JCOEF));
    }
    return bytes;
}

std::unique_ptr<TSurface> Decode(const std::vector<uint8_t>& data, int64_t budget,
                                 int pixelCopies) {
    TJPEGDecoder decoder;
    if (!ReadHeader(decoder, data.data(), data.size()))
        RaiseInvalidJPEG(decoder);
    const int width = int(decoder.Info.output_width);
    const int height = int(decoder.Info.output_height);
    const int64_t pixelBytes = SurfaceRowBytes(width, 24) * height;
    const int64_t decoderBytes = CoefficientBytes(decoder.Info);
    if (pixelBytes < 0 || pixelBytes * pixelCopies + decoderBytes > budget)
        RaiseOutOfResources("JPEG image cannot be made");
    // What is left for the decoder's buffers; it fails rather than take more.
    decoder.Info.mem->max_memory_to_use = long(budget - pixelBytes * pixelCopies);
    std::unique_ptr<TSurface> surface = TSurface::Create(width, height, 24);
    if (!surface)
        RaiseOutOfResources("JPEG image cannot be made");
    if (!ReadPixels(decoder, surface->Bits(), surface->RowBytes(), height))
        RaiseInvalidJPEG(decoder);
    return surface;
}

std::vector<uint8_t> ReadRest(TStream& stream) {
    std::vector<uint8_t> data;
    const int64_t remaining = stream.Size() - stream.Position();
    if (remaining > 0)
        data.reserve(size_t(remaining));
    uint8_t chunk[1 << 16];
    for (;;) {
        const int64_t got = stream.Read(chunk, sizeof(chunk));
        if (got <= 0)
            break;
        data.insert(data.end(), chunk, chunk + got);
    }
    return data;
}

}  // namespace

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::Draw(TCanvas& canvas, const TRect& rect) {
    if (!FSurface)
        return;
    HDC dc = canvas.Handle();
    std::unique_ptr<TDeviceContext> source = CreateMemoryDC();
    source->SelectSurface(FSurface.get());
    const int oldMode = dc->SetStretchBltMode(COLORONCOLOR);
    StretchBlt(dc, rect.Left, rect.Top, rect.Width(), rect.Height(), source.get(), 0, 0,
               FSurface->Width(), FSurface->Height(), canvas.CopyMode);
    dc->SetStretchBltMode(oldMode);
    source->SelectSurface(nullptr);
}

void TJPEGImage::LoadFromStream(TStream& stream) {
    const int64_t start = stream.Position();
    std::vector<uint8_t> data = ReadRest(stream);
    std::unique_ptr<TSurface> surface;
    try {
        surface = Decode(data, FMemoryBudget, FPixelCopies);
    } catch (...) {
        stream.SetPosition(start);
        throw;
    }
    FData = std::move(data);
    FSurface = std::move(surface);
    Changed(this);
}

void TJPEGImage::SaveToStream(TStream& stream) {
    if (!FData.empty())
        stream.WriteBuffer(FData.data(), int64_t(FData.size()));
}
