#include "strip/SheetImageFile.h"

#include "platform/core/Exceptions.h"
#include "platform/graphics/BitmapFile.h"
#include "strip/PieceDeflater.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <cstdio>
#include <exception>
#include <unistd.h>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <cpuid.h>
#include <tmmintrin.h>
#endif

namespace {

static_assert(sizeof(TRGBA) == 4, "a row of pixels is passed on as 4 bytes a pixel");

// Turns the first pixels of a row of width into blue, green, red, transparent ones into fill,
// four at a time with SSSE3's byte shuffle, and returns how many it did (0 without SSSE3).
// This took the 24-bit composed sheet of gifplayer-muybridge.gif, 53 million pixels, from
// 1.7 to 1.3 times the processor time of its raw strip (the plain loop: 0.6 ns a pixel).
#if defined(__x86_64__)
__attribute__((target("ssse3"))) int ShuffleToBGRWithSSSE3(const TRGBA* source, uint8_t* target,
                                                          int width, TRGBA fill) {
    uint32_t fillWord;
    std::memcpy(&fillWord, &fill, sizeof fillWord);
    const __m128i fills = _mm_set1_epi32(int(fillWord));
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    const __m128i bgr = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    int x = 0;
    // Each store writes 16 bytes, 4 of them past the group's 12, which the next group
    // writes again; the groups stop while those 4 bytes still lie inside the row.
    for (; x + 6 <= width; x += 4, target += 12) {
        __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
        const __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(pixels, alpha), _mm_setzero_si128());
        pixels = _mm_or_si128(_mm_andnot_si128(clear, pixels), _mm_and_si128(clear, fills));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm_shuffle_epi8(pixels, bgr));
    }
    return x;
}

int ShuffleToBGR(const TRGBA* source, uint8_t* target, int width, TRGBA fill) {
    // Asked once, when first needed: __builtin_cpu_supports would link in libgcc's probe of
    // the processor, which runs at every start (cpuid is slow in virtual machines: 0.06 ms of
    // a one-frame GIF's 1.1 ms run).
    static const bool available = [] {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_SSSE3) != 0;
    }();
    return available ? ShuffleToBGRWithSSSE3(source, target, width, fill) : 0;
}
#else
int ShuffleToBGR(const TRGBA*, uint8_t*, int, TRGBA) { return 0; }
#endif

// About how many bytes of bitmap rows go to the file in one call.
constexpr int64_t RunBytes = 256 << 10;

class TBitmapSheetFile : public TSheetImageFile {
public:
    TBitmapSheetFile(const std::string& fileName, int width, int height, TRGBA fill,
                     TReplaceMode mode)
        : FFileName(fileName), FWriter(fileName, mode), FWidth(width), FHeight(height), FFill(fill),
          FRowBytes(BitmapRowBytes(width, 24)),
          FRunRows(int(std::clamp<int64_t>(RunBytes / FRowBytes, 1, std::max(height, 1)))),
          FRun(size_t(FRowBytes) * size_t(FRunRows)) {
        const int64_t headersSize = sizeof(TBitmapFileHeaders);
        const int64_t imageSize = FRowBytes * height;
        FWriter.Reserve(headersSize + imageSize);
        const TBitmapFileHeaders headers =
            MakeBitmapFileHeaders(width, height, 24, headersSize, imageSize);
        FWriter.Stream().WriteBuffer(&headers, sizeof headers);
        FPixelsAt = headersSize;
    }

    // Rows come from the top and the file holds them from the bottom: a run of rows is turned
    // over in memory and written with one call where it ends up in the file. (A seek and a
    // write a row took 885 system calls for hibiscus.regular.gif's 442 rows; its raw strip
    // is written in 2.)
    void WriteRows(const TRGBA* rows, int count) override {
        while (count > 0) {
            const int run = std::min(count, FRunRows);
            for (int row = 0; row < run; ++row)
                ToBGR(rows + size_t(row) * size_t(FWidth),
                      FRun.data() + size_t(run - 1 - row) * size_t(FRowBytes));
            // The run's last row is the lowest of it in the file.
            FWriter.Stream().SetPosition(FPixelsAt + int64_t(FHeight - FNextRow - run) * FRowBytes);
            FWriter.Stream().WriteBuffer(FRun.data(), int64_t(run) * FRowBytes);
            rows += size_t(run) * size_t(FWidth);
            count -= run;
            FNextRow += run;
        }
    }

    void Commit() override { FWriter.Commit(); }
    void Withdraw() override { ::unlink(FFileName.c_str()); }

private:
    // This loop touches every pixel of the sheet: four at a time by byte shuffles where the
    // processor has them, else a plain loop without branches.
    void ToBGR(const TRGBA* source, uint8_t* target) const {
        const int done = ShuffleToBGR(source, target, FWidth, FFill);
        target += size_t(done) * 3;
        for (int x = done; x < FWidth; ++x, target += 3) {
            const bool opaque = source[x].A != 0;
            target[0] = opaque ? source[x].B : FFill.B;
            target[1] = opaque ? source[x].G : FFill.G;
            target[2] = opaque ? source[x].R : FFill.R;
        }
    }

    std::string FFileName;
    TSafeFileWriter FWriter;
    int FWidth;
    int FHeight;
    TRGBA FFill;
    int64_t FRowBytes;
    int FRunRows;
    std::vector<uint8_t> FRun;  // zeroed: the rows' padding stays 0
    int64_t FPixelsAt = 0;
    int FNextRow = 0;
};

// libpng reports errors by a long jump back to the setjmp of the call that failed; every
// call into it goes through Guarded, which turns the jump into an exception.
class TPngSheetFile : public TSheetImageFile {
public:
    TPngSheetFile(const std::string& fileName, int width, int height, TRGBA fill,
                  TSheetRepeats repeats, TReplaceMode mode)
        : FFileName(fileName), FWriter(fileName, mode), FWidth(width), FFill(fill),
          FRow(1 + size_t(width) * 4) {
        FPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &TPngSheetFile::OnError,
                                       &TPngSheetFile::OnWarning);
        if (FPng == nullptr)
            RaiseOutOfMemory();
        FInfo = png_create_info_struct(FPng);
        if (FInfo == nullptr) {
            png_destroy_write_struct(&FPng, nullptr);
            RaiseOutOfMemory();
        }
        Guarded([&] {
            png_set_write_fn(FPng, this, &TPngSheetFile::OnWrite, nullptr);
            png_set_IHDR(FPng, FInfo, png_uint_32(width), png_uint_32(height), 8,
                         PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(FPng, FInfo);
        });
        const int64_t rowsBytes = int64_t(FRow.size()) * height;
        const TDeflateSettings& settings = repeats == TSheetRepeats::Few ? Quick
                                           : rowsBytes < SmallSheetBytes ? SmallThorough
                                                                         : Thorough;
        FDeflater = std::make_unique<TPieceDeflater>(
            settings, PieceBytes, [this](const uint8_t* data, size_t size) {
                Guarded([&] { png_write_chunk(FPng, PngChunk("IDAT"), data, size); });
            });
    }
    ~TPngSheetFile() override { png_destroy_write_struct(&FPng, &FInfo); }

    void WriteRows(const TRGBA* rows, int count) override {
        static constexpr uint8_t NoFilter = 0;
        for (int row = 0; row < count; ++row) {
            const TRGBA* source = rows + size_t(row) * size_t(FWidth);
            if (FFill == TRGBA{}) {
                // Transparent pixels are all zero already: the row goes as it stands (on
                // gifplayer-muybridge.gif this takes a third off the time outside deflate).
                FDeflater->Write(&NoFilter, 1);
                FDeflater->Write(reinterpret_cast<const uint8_t*>(source), FRow.size() - 1);
                continue;
            }
            FRow[0] = NoFilter;
            uint8_t* target = FRow.data() + 1;
            for (int x = 0; x < FWidth; ++x, target += 4) {
                const TRGBA& pixel = source[x].A != 0 ? source[x] : FFill;
                target[0] = pixel.R;
                target[1] = pixel.G;
                target[2] = pixel.B;
                target[3] = pixel.A;
            }
            FDeflater->Write(FRow.data(), FRow.size());
        }
    }

    void Commit() override {
        FDeflater->Finish();
        Guarded([&] { png_write_chunk(FPng, PngChunk("IEND"), nullptr, 0); });
        if (!FFlushed)
            FWriter.Reserve(int64_t(FPending.size()));
        Flush();
        FWriter.Commit();
    }
    void Withdraw() override { ::unlink(FFileName.c_str()); }

private:
    // Frames of a GIF are flat colours that repeat from cell to cell: deflate finds them as
    // they stand, and the row filters only blur them (on the corpus, no filter gives files a
    // third to a half smaller, in half the time).
    // Many repeats need level 6, whose hash chains hold every position: the matches one cell
    // or one loop of the animation back are missed by levels 1 to 5 (gifplayer-muybridge.gif
    // grows from 1.06x ImageMagick's file to 1.25x at level 5 and 1.8x at level 1 even with
    // long searches). Chains of 32 steps instead of 128 and a hash table of memLevel 6 (the
    // window's slide rewrites it every 32 KiB) took a fifth off that file's time for files up
    // to 10% larger: 1.06x ImageMagick's there, 0.69x and 0.93x on the corpus's other
    // animations.
    // Under 64 KiB every level finds nearly the same matches: on sheets of 32-56 KiB (a few
    // cells of sprite-64x64x120.gif or of muybridge.gif) level 4 gives files 0-100 bytes
    // larger than level 6, or smaller, in half the time, where compressing was a quarter of
    // velcor-cli's run.
    // Where few pixels repeat, zlib's level 1 takes less than half the time of the above, for
    // files 0.50x (harvesters.gif) to 0.62x (bricks-dither.gif) ImageMagick's.
    static constexpr TDeflateSettings Thorough{6, 6, 8, 16, 258, 32};
    static constexpr TDeflateSettings Quick{1, 6};
    static constexpr int64_t SmallSheetBytes = 65536;
    static constexpr TDeflateSettings SmallThorough{4, 6};
    static constexpr size_t PieceBytes = size_t(1) << 20;

    static png_const_bytep PngChunk(const char* name) {
        return reinterpret_cast<png_const_bytep>(name);
    }

    template <typename F> void Guarded(F&& call) {
        if (setjmp(png_jmpbuf(FPng)) == 0) {
            call();
            return;
        }
        if (FFailure)
            std::rethrow_exception(std::exchange(FFailure, nullptr));
        throw EWriteError("PNG: " + FMessage);
    }

    static void OnError(png_structp png, png_const_charp message) {
        auto* self = static_cast<TPngSheetFile*>(png_get_error_ptr(png));
        self->FMessage = message;
        png_longjmp(png, 1);
    }
    static void OnWarning(png_structp, png_const_charp) {}
    static void OnWrite(png_structp png, png_bytep data, size_t length) {
        auto* self = static_cast<TPngSheetFile*>(png_get_io_ptr(png));
        try {
            self->FPending.insert(self->FPending.end(), data, data + length);
            if (self->FPending.size() >= PendingBytes)
                self->Flush();
        } catch (...) {
            self->FFailure = std::current_exception();
            png_error(png, "write failed");
        }
    }

    void Flush() {
        FWriter.Stream().WriteBuffer(FPending.data(), int64_t(FPending.size()));
        FPending.clear();
        FFlushed = true;
    }

    // libpng writes a chunk's header, data and checksum apart: the file's bytes wait here and
    // go out a megabyte at a time. A PNG that never fills it is written at the end with one
    // call, into space reserved for it: ext4 flushes a file whose blocks are not allocated yet
    // to disk when it replaces another (hat.gif's sheet, replaced: 1.9 ms before, 1.8 after).
    static constexpr size_t PendingBytes = size_t(1) << 20;

    std::string FFileName;
    TSafeFileWriter FWriter;
    int FWidth;
    TRGBA FFill;
    std::vector<uint8_t> FPending;
    bool FFlushed = false;
    std::vector<uint8_t> FRow;
    png_structp FPng = nullptr;
    png_infop FInfo = nullptr;
    // The image data goes through zlib in pieces on two threads, written as IDAT chunks;
    // libpng writes the signature, the header and the chunks' frames and checksums.
    std::unique_ptr<TPieceDeflater> FDeflater;
    std::string FMessage;
    std::exception_ptr FFailure;
};

} // namespace

std::unique_ptr<TSheetImageFile> CreateBitmapSheetFile(const std::string& fileName, int width,
                                                       int height, TRGBA fill, TReplaceMode mode) {
    fill.A = 255;  // a bitmap has no transparency: an unset fill is black
    return std::make_unique<TBitmapSheetFile>(fileName, width, height, fill, mode);
}

std::unique_ptr<TSheetImageFile> CreatePngSheetFile(const std::string& fileName, int width,
                                                    int height, TRGBA fill, TSheetRepeats repeats,
                                                    TReplaceMode mode) {
    return std::make_unique<TPngSheetFile>(fileName, width, height, fill, repeats, mode);
}
