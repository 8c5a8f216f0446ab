#include "gif/LZWDecoder.h"

#include "gif/GIFImage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/graphics/BitmapFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// ReadCode's answer when the data has no bits left for a whole code; no code of at most
// 12 bits has this value.
constexpr uint32_t EndOfData = 0xFFFF;
constexpr uint32_t TableSize = 4096;
// A chain longer than this can only come from a loop in a corrupt table.
constexpr int64_t StackLimit = 4096;
constexpr int MaxCodeSize = 12;
// How far past a string writing it in 8-index pieces may reach.
constexpr uint32_t PieceSlack = 7;
// Below this many bits of data per pixel, codes stand for long enough strings on average that
// keeping their 8-index pieces pays; above it (noise-like pictures), one index per table step
// is faster.
constexpr int64_t PieceBitsPerPixel = 8;

const std::string NoMessage;

// ---- the code reader ----

// Where a data sub-block's payload ends, in bits of all payloads joined, and where the block
// ends in the code stream. Only kept while someone listens to the progress.
struct TBlockEnd {
    int64_t EndBit;
    int64_t StreamEnd;
};

// The reader joins sub-block payloads into a buffer that holds many sub-blocks at a time, so
// that a code is read with one unaligned load and sub-block boundaries are dealt with only when
// the buffer is refilled, never per code. 4 KiB stay in the first-level cache, and a refill
// moves at most two bytes besides the new sub-blocks.
constexpr int64_t BufferBytes = 4096;

struct TCodeReader {
    uint8_t* Buffer = nullptr; // BufferBytes bytes and 8 more, so that loads stay inside
    int64_t BitPosition = 0;   // first bit of the next code, in the buffer
    int64_t BitsHeld = 0;      // valid bits in the buffer
    int CodeSize = 0;          // current code width, 3..12
    uint32_t CodeMask = 0;     // 2^CodeSize - 1
    const uint8_t* Stream = nullptr;
    int64_t StreamSize = 0;
    int64_t StreamPosition = 0; // the next sub-block's length byte
    int64_t BitsBefore = 0;     // payload bits that have left the buffer
    // A sub-block that ends beyond the stream: needing its bits is a read error.
    bool CutShort = false;
    std::vector<TBlockEnd>* Blocks = nullptr;
};

// Keeps the unread bytes and appends sub-blocks until the buffer is nearly full or the data
// ends. A length of 0 adds nothing and the data goes on behind it.
void Refill(TCodeReader& reader) {
    const int64_t keepFrom = reader.BitPosition >> 3;
    int64_t filled = (reader.BitsHeld >> 3) - keepFrom;
    std::memmove(reader.Buffer, reader.Buffer + keepFrom, size_t(filled));
    reader.BitsBefore += keepFrom * 8;
    reader.BitPosition -= keepFrom * 8;
    while (filled <= BufferBytes - 255 && !reader.CutShort &&
           reader.StreamPosition < reader.StreamSize) {
        const int64_t length = reader.Stream[reader.StreamPosition];
        if (length > reader.StreamSize - reader.StreamPosition - 1) {
            reader.CutShort = true;
            break;
        }
        std::memcpy(reader.Buffer + filled, reader.Stream + reader.StreamPosition + 1,
                    size_t(length));
        filled += length;
        reader.StreamPosition += 1 + length;
        if (reader.Blocks && length > 0)
            reader.Blocks->push_back({reader.BitsBefore + filled * 8, reader.StreamPosition});
    }
    reader.BitsHeld = filled * 8;
    std::memset(reader.Buffer + filled, 0, 8);
}

inline uint32_t ExtractCode(TCodeReader& reader) {
    uint32_t bits;
    std::memcpy(&bits, reader.Buffer + (reader.BitPosition >> 3), sizeof bits);
    bits >>= reader.BitPosition & 7;
    reader.BitPosition += reader.CodeSize;
    return bits & reader.CodeMask;
}

[[gnu::noinline]] uint32_t ReadCodeAfterRefill(TCodeReader& reader) {
    Refill(reader);
    if (reader.BitPosition + reader.CodeSize > reader.BitsHeld) {
        if (reader.CutShort)
            RaiseReadError();
        return EndOfData;
    }
    return ExtractCode(reader);
}

// The next code, least significant bit first; EndOfData when fewer bits than a code are left
// in the whole data. The decoder keeps its reader in a local, so that the fields used per code
// stay in registers.
inline uint32_t ReadCode(TCodeReader& reader) {
    if (reader.BitPosition + reader.CodeSize > reader.BitsHeld) [[unlikely]]
        return ReadCodeAfterRefill(reader);
    return ExtractCode(reader);
}

// The first code after a clear code. Encoders may write clear codes back to back; a run of
// them resets the table once, so the code after the last one is the first of the new table.
inline uint32_t ReadCodeAfterClears(TCodeReader& reader, uint32_t clear) {
    uint32_t code = ReadCode(reader);
    while (code == clear)
        code = ReadCode(reader);
    return code;
}

// ---- the pixel writer ----

// Indices arrive one byte each: at 8 bits straight into the frame's row, at 1 and 4 bits into
// a scratch row that is packed when the row is done. Bits 0 stands for any other bit count,
// for which nothing is stored.
struct TPixelWriter {
    int Width = 0;
    int Height = 0;
    int Column = 0;
    int Row = 0;
    uint32_t Pass = 0;
    bool Interlaced = false;
    int64_t RowBytes = 0;
    uint8_t* BufferStart = nullptr;
    uint8_t* CurrentRow = nullptr; // the frame's row being filled
    uint8_t* Out = nullptr;        // where the row's indices go
    std::vector<uint8_t> Scratch;
};

// Packs count indices into a zero-filled row, most significant bits first; the bits after the
// last index stay 0.
template <int Bits> void PackRow(const uint8_t* indices, int count, uint8_t* row) {
    if constexpr (Bits == 4) {
        int x = 0;
        for (; x + 1 < count; x += 2)
            *row++ = uint8_t(indices[x] << 4 | indices[x + 1]);
        if (x < count)
            *row = uint8_t(indices[x] << 4);
    } else if constexpr (Bits == 1) {
        int x = 0;
        for (; x + 8 <= count; x += 8) {
            const uint8_t* p = indices + x;
            *row++ = uint8_t(p[0] << 7 | p[1] << 6 | p[2] << 5 | p[3] << 4 | p[4] << 3 | p[5] << 2 |
                             p[6] << 1 | p[7]);
        }
        if (x < count) {
            uint8_t byte = 0;
            for (int bit = 7; x < count; ++x, --bit)
                byte |= uint8_t(indices[x] << bit);
            *row = byte;
        }
    }
}

void PointAtRow(TPixelWriter& writer, int bits) {
    writer.CurrentRow =
        writer.BufferStart + int64_t(writer.Height - 1 - writer.Row) * writer.RowBytes;
    writer.Out = bits == 8 ? writer.CurrentRow : writer.Scratch.data();
}

template <int Bits> [[gnu::noinline]] void FinishRow(TPixelWriter& writer) {
    PackRow<Bits>(writer.Scratch.data(), writer.Width, writer.CurrentRow);
    writer.Column = 0;
    writer.Row = writer.Interlaced ? NextInterlacedRow(writer.Row, writer.Height, writer.Pass)
                                   : writer.Row + 1;
    if (writer.Row < writer.Height)
        PointAtRow(writer, Bits);
}

// Stores one index and moves on; past the last row nothing is stored. A frame of width 0
// stores nothing and moves one row per pixel.
template <int Bits> inline void PutPixel(TPixelWriter& writer, uint32_t index) {
    if (writer.Row >= writer.Height)
        return;
    if (writer.Column < writer.Width)
        writer.Out[writer.Column] = uint8_t(index);
    if (++writer.Column >= writer.Width)
        FinishRow<Bits>(writer);
}

// ---- the decoder ----

// Made without clearing: the decoder clears what it reads (see RunDecoder).
struct TDecoderTables {
    uint16_t Prefix[TableSize];
    // The string length of a code whose chain is known to be intact: made since the last clear
    // code from an intact code (or a root) that was in the table at that time. 0 for every
    // other code, which then takes the checked walk.
    uint16_t Length[TableSize];
    uint8_t Suffix[TableSize];
    // Kept for pictures decoded in pieces, for codes with a known length L: the string's last
    // (L - 1) % 8 + 1 indices, and the code whose string is the rest (a multiple of 8 long), so
    // that such a string is written eight indices at a time.
    uint8_t Piece[TableSize][8];
    uint16_t PieceRest[TableSize];
    uint8_t Stack[StackLimit + 8];
    uint8_t Buffer[BufferBytes + 8];
};

// The tables are large (about 70 KB) and need no clearing, so each thread keeps one set for
// the frames it decodes instead of allocating it per frame. A decoding started while another
// runs on the same thread (from a progress handler) gets a set of its own.
class TTablesLease {
public:
    TTablesLease() {
        if (TablesInUse) {
            FOwn = std::make_unique_for_overwrite<TDecoderTables>();
            return;
        }
        if (!ThreadTables)
            ThreadTables = std::make_unique_for_overwrite<TDecoderTables>();
        TablesInUse = true;
        FLeased = true;
    }
    ~TTablesLease() {
        if (FLeased)
            TablesInUse = false;
    }
    TTablesLease(const TTablesLease&) = delete;
    TTablesLease& operator=(const TTablesLease&) = delete;

    TDecoderTables& Tables() { return FLeased ? *ThreadTables : *FOwn; }

private:
    static thread_local std::unique_ptr<TDecoderTables> ThreadTables;
    static thread_local bool TablesInUse;
    std::unique_ptr<TDecoderTables> FOwn;
    bool FLeased = false;
};

thread_local std::unique_ptr<TDecoderTables> TTablesLease::ThreadTables;
thread_local bool TTablesLease::TablesInUse = false;

struct TDecodeState {
    TCodeReader Reader;
    TPixelWriter Writer;
    TDecoderTables* Tables = nullptr;
    int MinCodeSize = 0;
    uint32_t PixelMask = 0;
    bool Pieces = false;  // strings written in 8-index pieces
    bool Damaged = false;
    TGIFProgressProc Progress = nullptr;
    TGraphic* Picture = nullptr;
    const std::vector<TBlockEnd>* Blocks = nullptr;
    int64_t StreamSize = 0;
};

// The progress after a code: how far the code stream has been read, which is to the end of
// the sub-block that held the code's last bit (to the end of the stream when the data ended).
void ReportRunning(TDecodeState& state, uint32_t code, const TCodeReader& reader,
                   size_t& blockIndex) {
    const int64_t bitPosition = reader.BitsBefore + reader.BitPosition;
    if (state.StreamSize <= 0)
        return;
    int64_t position = state.StreamSize;
    if (code != EndOfData) {
        const std::vector<TBlockEnd>& blocks = *state.Blocks;
        while (blockIndex < blocks.size() && blocks[blockIndex].EndBit < bitPosition)
            ++blockIndex;
        if (blockIndex < blocks.size())
            position = blocks[blockIndex].StreamEnd;
    }
    const auto percent = uint8_t(double(position) / double(state.StreamSize) * 100.0);
    state.Progress(state.Picture, psRunning, percent, NoMessage);
}

// Pushes a chain's indices onto the stack (optionally after one more index, tail, which comes
// out last) and stores them through PutPixel: the way for strings that do not fit the row.
// Returns the chain's first index, or false in ok when the chain is too long to be real.
template <int Bits>
uint32_t EmitThroughStack(TDecodeState& state, uint32_t code, bool hasTail, uint32_t tail,
                          uint32_t clear, bool& ok) {
    const uint16_t* const prefix = state.Tables->Prefix;
    const uint8_t* const suffix = state.Tables->Suffix;
    uint8_t* const stack = state.Tables->Stack;
    uint8_t* top = stack;
    if (hasTail)
        *top++ = uint8_t(tail);
    while (code >= clear) {
        if (top - stack > StackLimit) {
            ok = false;
            return 0;
        }
        *top++ = suffix[code];
        code = prefix[code];
    }
    const uint32_t first = code & state.PixelMask;
    *top++ = uint8_t(first);
    while (top != stack)
        PutPixel<Bits>(state.Writer, *--top);
    ok = true;
    return first;
}

// Writes an intact chain's indices, and a tail after them if there is one, backwards so that
// they end just before end. Returns the chain's first index.
inline uint32_t WriteIntactString(const TDecoderTables& tables, uint32_t chain, bool hasTail,
                                  uint32_t tail, uint32_t clear, uint32_t pixelMask, uint8_t* end) {
    uint8_t* p = end - 1;
    if (hasTail)
        *p-- = uint8_t(tail);
    while (chain >= clear) {
        *p-- = tables.Suffix[chain];
        chain = tables.Prefix[chain];
    }
    const uint32_t first = chain & pixelMask;
    *p = uint8_t(first);
    return first;
}

// Writes an intact string of count indices, and the tail after it if there is one, from start
// on in 8-index pieces from the end back; up to seven places past the string are overwritten
// with leftovers. Returns the string's first index.
inline uint32_t WritePieces(const TDecoderTables& tables, uint32_t chain, uint32_t count,
                            bool hasTail, uint32_t tail, uint8_t* start) {
    uint32_t pieceAt = (count - 1) & ~7u;
    std::memcpy(start + pieceAt, tables.Piece[chain], 8);
    if (hasTail)
        start[count] = uint8_t(tail);
    for (uint32_t rest = tables.PieceRest[chain]; pieceAt != 0; rest = tables.PieceRest[rest]) {
        pieceAt -= 8;
        std::memcpy(start + pieceAt, tables.Piece[rest], 8);
    }
    return start[0];
}

// Stores count indices row by row, as PutPixel one after the other would (width above 0).
template <int Bits> void PutRun(TPixelWriter& writer, const uint8_t* indices, uint32_t count) {
    while (count > 0 && writer.Row < writer.Height) {
        const uint32_t room = uint32_t(writer.Width - writer.Column);
        const uint32_t taken = count < room ? count : room;
        std::memcpy(writer.Out + writer.Column, indices, taken);
        writer.Column += int(taken);
        indices += taken;
        count -= taken;
        if (writer.Column >= writer.Width)
            FinishRow<Bits>(writer);
    }
}

template <int Bits, bool Report, bool Pieces> void RunDecoder(TDecodeState& state) {
    // The reader's and writer's busy fields live in locals while codes are decoded; stores of
    // pixels through byte pointers would otherwise make every field be read again. They go
    // back to their records around the slow paths.
    TCodeReader reader = state.Reader;
    TPixelWriter& writer = state.Writer;
    const int startCodeSize = state.MinCodeSize + 1;
    const int width = writer.Width;
    int column = writer.Column;
    uint8_t* out = writer.Out;

    // One base register for the three tables.
    TDecoderTables& tables = *state.Tables;
    const uint32_t pixelMask = state.PixelMask;
    const bool repairedCodeSize = state.Damaged;
    const uint32_t clear = 1u << state.MinCodeSize;
    const uint32_t end = clear + 1;
    uint32_t nextFree = clear + 2;
    bool tableFull = false;
    uint32_t oldCode = 0;
    uint32_t first = 0;
    size_t blockIndex = 0;
    // Entries nobody has made read as 0. Codes and prefixes stay below 2^(widest code size so
    // far), so the tables are cleared only up to there, and further as codes grow: a small
    // frame does not pay for clearing all 4096 entries.
    uint32_t clearedLimit = 0;
    auto clearTablesUpTo = [&](uint32_t limit) {
        if (limit <= clearedLimit)
            return;
        std::memset(tables.Prefix + clearedLimit, 0,
                    (limit - clearedLimit) * sizeof *tables.Prefix);
        std::memset(tables.Suffix + clearedLimit, 0,
                    (limit - clearedLimit) * sizeof *tables.Suffix);
        clearedLimit = limit;
    };
    clearTablesUpTo(reader.CodeMask + 1);
    for (uint32_t root = 0; root < clear; ++root) {
        tables.Length[root] = 1;
        if constexpr (Pieces) {
            // A root's piece is its one index (the rest of it and its PieceRest are not read).
            const uint64_t piece = root & pixelMask;
            std::memcpy(tables.Piece[root], &piece, 8);
        }
    }
    tables.Length[clear] = 0;
    tables.Length[end] = 0;

    auto report = [&](uint32_t code) {
        if constexpr (Report)
            ReportRunning(state, code, reader, blockIndex);
    };
    // Runs a slow path that works on the writer's record.
    // Rows change only in the slow paths, so whether the frame is done is known in between.
    bool frameDone = writer.Row >= writer.Height;
    auto onRecord = [&](auto&& slowPath) {
        writer.Column = column;
        slowPath();
        column = writer.Column;
        out = writer.Out;
        frameDone = writer.Row >= writer.Height;
    };
    auto finishRow = [&] { onRecord([&] { FinishRow<Bits>(writer); }); };

    uint32_t code = ReadCode(reader);
    // A stream that does not begin with a clear code starts as if it did: its first code is
    // one pixel and makes no table entry, as the encoder's table expects. (Making an entry
    // from it would shift every later entry by one and garble a valid picture.)
    if (code != clear && code != end && code != EndOfData && !frameDone) {
        oldCode = code;
        first = code & pixelMask;
        onRecord([&] { PutPixel<Bits>(writer, first); });
        code = ReadCode(reader);
        report(code);
    }
    while (code != end && code != EndOfData && !frameDone) {
        if (code == clear) {
            reader.CodeSize = startCodeSize;
            reader.CodeMask = (1u << startCodeSize) - 1;
            nextFree = clear + 2;
            // The code after the clear codes is one pixel, unless it ends the data.
            const uint32_t single = ReadCodeAfterClears(reader, clear);
            oldCode = single;
            if (single == EndOfData)
                break;
            if (single == end) {
                code = end;
                break;
            }
            first = single & pixelMask;
            onRecord([&] { PutPixel<Bits>(writer, first); });
            tableFull = false;
        } else {
            // A minimum code size that had to be repaired leaves only the pixels right after
            // clear codes: whatever else the data says was made for another code size.
            if (repairedCodeSize)
                break;
            const uint32_t in = code;
            // An intact chain has a known length; a code not yet in the table stands for the
            // previous string followed by that string's first index (the tail).
            uint32_t chain = in;
            uint32_t count = 0;
            bool hasTail = false;
            if (in < nextFree) {
                count = tables.Length[in];
            } else if (oldCode < nextFree && tables.Length[oldCode] != 0) {
                chain = oldCode;
                count = tables.Length[oldCode];
                hasTail = true;
            }
            const uint32_t total = count + (hasTail ? 1 : 0);
            if (Pieces && count != 0 && total + PieceSlack <= uint32_t(width - column)) {
                // Fits the row with room to spare: in pieces, straight into it. The leftovers
                // past the string are written again by the codes after it.
                first = WritePieces(tables, chain, count, hasTail, first, out + column);
                column += int(total);
                if (column == width)
                    finishRow();
            } else if (count != 0 && total <= uint32_t(width - column)) {
                // Fits the row: written straight into it.
                first = WriteIntactString(tables, chain, hasTail, first, clear, pixelMask,
                                          out + column + total);
                column += int(total);
                if (column == width)
                    finishRow();
            } else if (count != 0 && width > 0) {
                // An intact string that crosses the row's end: made whole on the stack, then
                // copied into the rows it covers.
                if constexpr (Pieces)
                    first = WritePieces(tables, chain, count, hasTail, first, tables.Stack);
                else
                    first = WriteIntactString(tables, chain, hasTail, first, clear, pixelMask,
                                              tables.Stack + total);
                onRecord([&] { PutRun<Bits>(writer, tables.Stack, total); });
            } else {
                // A chain that may be anything (a stale entry from before a clear code, a code
                // far beyond the table, a loop), or a frame of width 0: checked walk.
                if (count == 0 && in >= nextFree) {
                    hasTail = true;
                    chain = oldCode;
                }
                bool intact = true;
                onRecord([&] {
                    first = EmitThroughStack<Bits>(state, chain, hasTail, first, clear, intact);
                });
                if (!intact) {
                    state.Damaged = true;
                    break;
                }
            }
            if (!tableFull) {
                tables.Prefix[nextFree] = uint16_t(oldCode);
                tables.Suffix[nextFree] = uint8_t(first);
                const uint32_t oldLength = oldCode < nextFree ? tables.Length[oldCode] : 0;
                tables.Length[nextFree] = oldLength != 0 ? uint16_t(oldLength + 1) : 0;
                if constexpr (Pieces) {
                    if (oldLength % 8 != 0) {
                        std::memcpy(tables.Piece[nextFree], tables.Piece[oldCode], 8);
                        tables.Piece[nextFree][oldLength % 8] = uint8_t(first);
                        tables.PieceRest[nextFree] = tables.PieceRest[oldCode];
                    } else if (oldLength != 0) {
                        tables.Piece[nextFree][0] = uint8_t(first);
                        tables.PieceRest[nextFree] = uint16_t(oldCode);
                    }
                }
                ++nextFree;
                if (nextFree > reader.CodeMask) {
                    // A full table at 12 bits stays as it is until the next clear code.
                    if (reader.CodeSize >= MaxCodeSize) {
                        tableFull = true;
                    } else {
                        ++reader.CodeSize;
                        reader.CodeMask = reader.CodeMask * 2 + 1;
                        clearTablesUpTo(reader.CodeMask + 1);
                    }
                }
            }
            oldCode = in;
        }
        code = ReadCode(reader);
        report(code);
    }
    writer.Column = column;
    state.Reader = reader;
    // The leftovers past the last string of an unfinished row go: the rest stays at index 0.
    if constexpr (Pieces) {
        if (writer.Row < writer.Height && column < width)
            std::memset(out + column, 0, size_t(std::min(width - column, int(PieceSlack))));
    }
    // Data that ends before the last row leaves the rest at index 0: a cut-off file still
    // shows what it holds.
    if (code == EndOfData && writer.Row < writer.Height)
        state.Damaged = true;
    // A row that was begun keeps its pixels.
    if (writer.Row < writer.Height && writer.Column > 0)
        PackRow<Bits>(writer.Scratch.data(), writer.Column, writer.CurrentRow);
}

template <int Bits> void RunDecoder(TDecodeState& state, bool report) {
    if (report)
        state.Pieces ? RunDecoder<Bits, true, true>(state) : RunDecoder<Bits, true, false>(state);
    else
        state.Pieces ? RunDecoder<Bits, false, true>(state) : RunDecoder<Bits, false, false>(state);
}

// The picture's own notification does nothing without a handler, so the reports after every
// code can be left out then; any other procedure hears them all.
bool ReportsAreHeard(TGIFProgressProc progress, TGraphic* picture) {
    if (progress == nullptr)
        return false;
    if (progress != &TGIFImage::ReportProgress)
        return true;
    return picture != nullptr && picture->HasProgressHandler();
}

void Decode(TMemoryStream& codeStream, int width, int height, int bits, bool interlaced,
            TGIFProgressProc progress, TGraphic* picture, TDecoderTables& tables, bool& damaged,
            uint8_t* pixels, int colorBits) {
    const bool report = ReportsAreHeard(progress, picture);
    const int64_t size = codeStream.Size();
    const int64_t start = codeStream.Position();
    if (start >= size)
        RaiseReadError();
    const uint8_t* data = codeStream.Memory();
    int minCodeSize = data[start];
    if (minCodeSize < 2 || minCodeSize > 9) {
        damaged = true;
        minCodeSize = minCodeSize < 2 ? 2 : 9;
    }
    std::vector<TBlockEnd> blocks;

    TDecodeState state;
    state.Tables = &tables;
    state.MinCodeSize = minCodeSize;
    state.PixelMask = (1u << (colorBits < 1 ? 1 : colorBits > 8 ? 8 : colorBits)) - 1;
    const int64_t pixelCount = int64_t(std::max(width, 0)) * std::max(height, 0);
    state.Pieces = (size - start) * 8 < PieceBitsPerPixel * pixelCount;
    state.Damaged = damaged;
    state.Progress = progress;
    state.Picture = picture;
    state.Blocks = &blocks;
    state.StreamSize = size;

    TCodeReader& reader = state.Reader;
    reader.Buffer = tables.Buffer;
    reader.Stream = data;
    reader.StreamSize = size;
    reader.StreamPosition = start + 1;
    reader.Blocks = report ? &blocks : nullptr;
    reader.CodeSize = minCodeSize + 1;
    reader.CodeMask = (1u << reader.CodeSize) - 1;

    TPixelWriter& writer = state.Writer;
    writer.Width = width < 0 ? 0 : width;
    writer.Height = height < 0 ? 0 : height;
    writer.Interlaced = interlaced;
    writer.RowBytes = BitmapRowBytes(writer.Width, bits);
    writer.BufferStart = pixels;
    if (bits != 8)
        writer.Scratch.resize(size_t(writer.Width) + 1);
    if (writer.Height > 0)
        PointAtRow(writer, bits);

    switch (bits) {
    case 8:
        RunDecoder<8>(state, report);
        break;
    case 4:
        RunDecoder<4>(state, report);
        break;
    case 1:
        RunDecoder<1>(state, report);
        break;
    default:
        RunDecoder<0>(state, report);
        break;
    }
    damaged = state.Damaged;
}

} // namespace

int NextInterlacedRow(int row, int height, uint32_t& pass) {
    const int step = pass <= 1 ? 8 : pass == 2 ? 4 : 2;
    row += step;
    if (row < height)
        return row;
    if (pass == 0) {
        pass = 1;
        row = 4;
        if (height > 4)
            return row;
    }
    if (pass == 1) {
        pass = 2;
        row = 2;
        if (height > 2)
            return row;
    }
    if (pass == 2) {
        pass = 3;
        row = 1;
    }
    return row;
}

void DecodeFrame(TMemoryStream& codeStream, int width, int height, int bits, bool interlaced,
                 TGIFProgressProc progress, TGraphic* picture, bool& damaged, uint8_t* pixels,
                 int colorBits) {
    damaged = false;
    TTablesLease tables;
    try {
        if (progress)
            progress(picture, psStarting, 0, NoMessage);
        Decode(codeStream, width, height, bits, interlaced, progress, picture, tables.Tables(),
               damaged, pixels, colorBits);
    } catch (const std::exception& error) {
        if (progress) {
            const auto* known = dynamic_cast<const Exception*>(&error);
            progress(picture, psEnding, 0, known ? known->Message() : std::string(error.what()));
        }
        throw;
    }
    if (progress)
        progress(picture, psEnding, 100, NoMessage);
}
