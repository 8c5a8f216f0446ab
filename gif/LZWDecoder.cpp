#include "gif/LZWDecoder.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/graphics/BitmapFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t TableSize = 4096;
// ReadCode's answer when the data has no bits left for a whole code; no code of at most
// 12 bits has this value.
constexpr uint32_t EndOfData = TableSize;
// A chain longer than this can only come from a loop in a corrupt table.
constexpr int64_t StackLimit = 4096;
constexpr int MaxCodeSize = 12;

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
        // Where the stream has them, 256 bytes are copied: a copy of fixed length is a few
        // vector moves, while one of a length only known to be below 256 is compiled into a
        // string instruction that costs several times as much. The bytes past the block are
        // overwritten by the next one or lie past what the buffer holds.
        const uint8_t* block = reader.Stream + reader.StreamPosition + 1;
        if (reader.StreamSize - reader.StreamPosition - 1 >= 256)
            std::memcpy(reader.Buffer + filled, block, 256);
        else
            std::memcpy(reader.Buffer + filled, block, size_t(length));
        filled += length;
        reader.StreamPosition += 1 + length;
        if (reader.Blocks && length > 0)
            reader.Blocks->push_back({reader.BitsBefore + filled * 8, reader.StreamPosition});
    }
    reader.BitsHeld = filled * 8;
    std::memset(reader.Buffer + filled, 0, 8);
}

// The slow way of the decoder's code reading (see RunDecoder): the buffer has too few bits
// left for a code. The next code, least significant bit first, or EndOfData when fewer bits
// than a code are left in the whole data.
[[gnu::noinline]] uint32_t ReadCodeAfterRefill(TCodeReader& reader) {
    Refill(reader);
    if (reader.BitPosition + reader.CodeSize > reader.BitsHeld) {
        if (reader.CutShort)
            RaiseReadError();
        return EndOfData;
    }
    uint32_t bits;
    std::memcpy(&bits, reader.Buffer + (reader.BitPosition >> 3), sizeof bits);
    bits >>= reader.BitPosition & 7;
    reader.BitPosition += reader.CodeSize;
    return bits & reader.CodeMask;
}

// ---- the pixel writer ----

// The decoder writes indices one byte each into a flat output buffer; when that fills up, its
// contents go into the frame's rows in their order (sequential or interlaced): at 8 bits
// straight into the frame's row, at 1 and 4 bits into a scratch row that is packed when the
// row is done. Bits 0 stands for any other bit count, for which nothing is stored. Keeping
// rows out of the decoding loop leaves that loop one check per code for where its output goes.
struct TPixelWriter {
    int Width = 0;
    int Height = 0;
    int Column = 0;
    int Row = 0;
    uint32_t Pass = 0;
    bool Interlaced = false;
    int64_t RowBytes = 0;
    // Pixels still to come: width x height, or height for a frame of width 0, which stores
    // nothing and moves one row per pixel.
    int64_t Remaining = 0;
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

template <int Bits> void NextRow(TPixelWriter& writer) {
    writer.Column = 0;
    writer.Row = writer.Interlaced ? NextInterlacedRow(writer.Row, writer.Height, writer.Pass)
                                   : writer.Row + 1;
    if (writer.Row < writer.Height)
        PointAtRow(writer, Bits);
}

template <int Bits> void FinishRow(TPixelWriter& writer) {
    PackRow<Bits>(writer.Scratch.data(), writer.Width, writer.CurrentRow);
    NextRow<Bits>(writer);
}

// Stores count decoded indices in the rows, one row piece at a time; indices beyond the
// frame's last pixel are dropped.
template <int Bits> void PutIndices(TPixelWriter& writer, const uint8_t* indices, int64_t count) {
    count = std::min(count, writer.Remaining);
    writer.Remaining -= count;
    if (writer.Width == 0)
        return;
    while (count > 0) {
        if constexpr (Bits != 8) {
            // A whole row at hand is packed where it is, without the scratch row (2% of the
            // decoding time of sprite-64x64x120.gif's 4-bit frames).
            if (writer.Column == 0 && count >= writer.Width) {
                PackRow<Bits>(indices, writer.Width, writer.CurrentRow);
                indices += writer.Width;
                count -= writer.Width;
                NextRow<Bits>(writer);
                continue;
            }
        }
        const int64_t taken = std::min<int64_t>(count, writer.Width - writer.Column);
        std::memcpy(writer.Out + writer.Column, indices, size_t(taken));
        writer.Column += int(taken);
        indices += taken;
        count -= taken;
        if (writer.Column == writer.Width)
            FinishRow<Bits>(writer);
    }
}

// ---- the decoder ----

// Output indices are passed to the rows when this many have gathered.
constexpr int64_t OutputBytes = 16384;
// What one code can write past that mark: the longest checked chain, its first index and a
// tail, or an 8-index piece overshooting a string's end.
constexpr int64_t OutputSlack = StackLimit + 16;


// The string table, one array per kind of field so that a code indexes each of them directly,
// with the fields that are read together packed into one word. The string of a code is known
// when its length is above 0: made since the last clear code from a known code (or a root).
// Its indices are then written eight at a time: Piece holds the string's last
// (length - 1) % 8 + 1 indices (the first in the lowest byte, 0 above the last), the rest
// code the code whose string is all before them (a multiple of 8 long). Prefix and suffix are
// the table as the GIF standard has it; only strings that are not known are walked through
// them (a stale entry from before a clear code, a chain that may loop), checked at every step.
// Made without clearing: the decoder clears what it reads (see RunDecoder). Each array has one
// entry more than codes exist: EndOfData looks up an entry that never holds a string.
struct TDecoderTables {
    uint32_t Info[TableSize + 1]; // the length in the low 16 bits, the rest code above
    uint32_t Link[TableSize + 1]; // the prefix in the low 16 bits, the suffix above
    uint64_t Piece[TableSize + 1];
    uint8_t Stack[StackLimit + 8];
    uint8_t Buffer[BufferBytes + 8];
    uint8_t Output[OutputBytes + OutputSlack];
    // What the roots were last set up for (see RunDecoder); 0 for not yet.
    uint32_t RootsKey = 0;
};

// The tables are large (about 90 KB) and need no clearing, so each thread keeps one set for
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
    bool Damaged = false;
    const TLZWProgress* Progress = nullptr;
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
    (*state.Progress)(psRunning, percent, NoMessage);
}

// Writes a known string from out on, eight indices at a time from its end back; up to seven
// places past the string take leftovers, which later strings overwrite. Returns the string's
// first index.
inline uint32_t WriteString(const TDecoderTables& tables, uint32_t code, uint32_t length,
                            uint8_t* out) {
    uint32_t pieceAt = (length - 1) & ~7u;
    uint64_t piece = tables.Piece[code];
    std::memcpy(out + pieceAt, &piece, 8);
    while (pieceAt != 0) {
        pieceAt -= 8;
        code = tables.Info[code] >> 16;
        piece = tables.Piece[code];
        std::memcpy(out + pieceAt, &piece, 8);
    }
    // The piece written last begins the string.
    return uint8_t(piece);
}

// Walks a chain that may be anything through Prefix and Suffix onto the stack (after one more
// index, tail, which comes out last, when hasTail is set) and writes it from out on. Returns
// the number of indices written, 0 when the chain is too long to be real (a loop).
uint32_t WriteCheckedChain(TDecoderTables& tables, uint32_t chain, bool hasTail, uint32_t tail,
                           uint32_t clear, uint32_t pixelMask, uint8_t* out) {
    uint8_t* const stack = tables.Stack;
    uint8_t* top = stack;
    if (hasTail)
        *top++ = uint8_t(tail);
    while (chain >= clear) {
        if (top - stack > StackLimit)
            return 0;
        const uint32_t link = tables.Link[chain];
        *top++ = uint8_t(link >> 16);
        chain = link & 0xFFFF;
    }
    *top++ = uint8_t(chain & pixelMask);
    const auto count = uint32_t(top - stack);
    while (top != stack)
        *out++ = *--top;
    return count;
}

// The entry code: oldCode's string followed by the index first.
inline void MakeEntry(TDecoderTables& tables, uint32_t code, uint32_t oldCode, uint32_t first) {
    // Everything of oldCode is read before code is written: oldCode may be code itself (a code
    // far beyond the table, unknown and so never followed).
    const uint32_t oldInfo = tables.Info[oldCode];
    const uint64_t oldPiece = tables.Piece[oldCode];
    // The old piece, one index longer; a full old piece (or none) starts a new one.
    const uint32_t inPiece = oldInfo % 8;
    const uint64_t piece = uint64_t(first) << (8 * inPiece);
    tables.Piece[code] = inPiece != 0 ? oldPiece | piece : piece;
    const uint32_t oldLength = oldInfo & 0xFFFF;
    tables.Info[code] = inPiece != 0 ? oldInfo + 1
                                     : oldCode << 16 | (oldLength != 0 ? oldLength + 1 : 0);
    tables.Link[code] = oldCode | first << 16;
}

template <int Bits, bool Report> void RunDecoder(TDecodeState& state) {
    // Codes come out of a 64-bit word of bits taken from the reader's buffer (the lowest bits
    // first), refilled with one unaligned load every four or more codes. Its state lives in
    // locals, so that it stays in registers; near the end of the buffer the reader's record
    // takes over (ReadCodeAfterRefill), which also finds the end of the data.
    TCodeReader& reader = state.Reader;
    const uint8_t* const buffer = reader.Buffer;
    const uint8_t* next = nullptr;       // the first byte not yet in bits
    const uint8_t* lastLoad = nullptr;   // the last place where 8 bytes of data can be loaded
    uint64_t bits = 0;                   // bitCount bits of data, then leftovers
    uint32_t bitCount = 0;
    uint32_t codeSize = uint32_t(reader.CodeSize);
    uint32_t codeMask = reader.CodeMask;
    auto bitPosition = [&] { return int64_t(next - buffer) * 8 - bitCount; };
    auto takeOverFromRecord = [&] {
        const int64_t position = reader.BitPosition;
        next = buffer + (position >> 3);
        lastLoad = buffer + (reader.BitsHeld >> 3) - 8;
        bits = 0;
        bitCount = 0;
        if (position & 7) {
            bits = uint64_t(*next++ >> (position & 7));
            bitCount = 8 - uint32_t(position & 7);
        }
    };
    takeOverFromRecord();
    auto readCode = [&]() -> uint32_t {
        if (bitCount < codeSize) {
            if (next > lastLoad) [[unlikely]] {
                reader.BitPosition = bitPosition();
                reader.CodeSize = int(codeSize);
                reader.CodeMask = codeMask;
                const uint32_t code = ReadCodeAfterRefill(reader);
                takeOverFromRecord();
                return code;
            }
            // As many whole bytes as fit above the bits held; the part of the next byte that
            // lands above them is loaded again, the same, by the next refill.
            uint64_t word;
            std::memcpy(&word, next, sizeof word);
            bits |= word << bitCount;
            next += (63 - bitCount) >> 3;
            bitCount |= 56;
        }
        const uint32_t code = uint32_t(bits) & codeMask;
        bits >>= codeSize;
        bitCount -= codeSize;
        return code;
    };

    TPixelWriter& writer = state.Writer;
    TDecoderTables& tables = *state.Tables;
    const uint32_t startCodeSize = uint32_t(state.MinCodeSize) + 1;
    const uint32_t pixelMask = state.PixelMask;
    const bool repairedCodeSize = state.Damaged;
    const uint32_t clear = 1u << state.MinCodeSize;
    const uint32_t end = clear + 1;
    uint32_t nextFree = clear + 2;
    // The table grows a code size when nextFree reaches this; at 12 bits it is full there.
    uint32_t growAt = codeMask + 1;
    uint32_t oldCode = 0;
    uint32_t first = 0;
    size_t blockIndex = 0;

    // Entries nobody has made read as 0 (and so unknown). Codes and prefixes stay below
    // 2^(widest code size so far), so the table is cleared only up to there, and further as
    // codes grow: a small frame does not pay for clearing all 4096 entries. Beyond the next
    // free code every length stays 0, which a clear code restores for the entries it drops.
    // Pieces are read only for known strings, and roots only for their Info and Piece.
    uint32_t clearedLimit = clear;
    auto clearTableUpTo = [&](uint32_t limit) {
        if (limit <= clearedLimit)
            return;
        const size_t count = limit - clearedLimit;
        std::memset(tables.Info + clearedLimit, 0, count * sizeof *tables.Info);
        std::memset(tables.Link + clearedLimit, 0, count * sizeof *tables.Link);
        clearedLimit = limit;
    };
    clearTableUpTo(growAt);
    tables.Info[EndOfData] = 0;
    // Roots are one index each. After a repaired minimum code size they stay unknown too, so
    // that every code but a clear code takes the slow way, which ends the decoding. A frame
    // writes nothing else below its clear code, so the roots that the last frame on these
    // tables set up for the same clear code, mask and length are still there: frames of one
    // picture mostly share them, and setting up 256 roots costs about as much as decoding a
    // hundred pixels.
    const uint16_t rootLength = repairedCodeSize ? 0 : 1;
    const uint32_t rootsKey = clear | pixelMask << 16 | uint32_t(rootLength) << 24;
    if (tables.RootsKey != rootsKey) {
        for (uint32_t root = 0; root < clear; ++root) {
            tables.Info[root] = rootLength;
            tables.Piece[root] = root & pixelMask;
        }
        tables.RootsKey = rootsKey;
    }

    uint8_t* const outStart = tables.Output;
    uint8_t* out = outStart;
    auto limitFor = [&] { return outStart + std::min(OutputBytes, writer.Remaining); };
    uint8_t* limit = limitFor();

    auto report = [&](uint32_t code) {
        if constexpr (Report) {
            reader.BitPosition = bitPosition();
            ReportRunning(state, code, reader, blockIndex);
        }
    };

    uint32_t code = readCode();
    // A stream that does not begin with a clear code starts as if it did: its first code is
    // one pixel and makes no table entry, as the encoder's table expects. (Making an entry
    // from it would shift every later entry by one and garble a valid picture.)
    if (code != clear && code != end && code != EndOfData && writer.Remaining > 0) {
        oldCode = code;
        first = code & pixelMask;
        *out++ = uint8_t(first);
        code = readCode();
        report(code);
    }
    for (;;) {
        // The frame is done when its last pixel is out; the code read after it is not used.
        if (out >= limit) [[unlikely]] {
            PutIndices<Bits>(writer, outStart, out - outStart);
            out = outStart;
            if (writer.Remaining == 0)
                break;
            limit = limitFor();
        }
        const uint32_t length = tables.Info[code] & 0xFFFF;
        if (length != 0) [[likely]] {
            first = WriteString(tables, code, length, out);
            out += length;
        } else if (code == clear) {
            // Codes at and above the new next free code go back to unknown.
            std::memset(tables.Info + clear + 2, 0, (nextFree - clear - 2) * sizeof *tables.Info);
            codeSize = startCodeSize;
            codeMask = (1u << startCodeSize) - 1;
            growAt = codeMask + 1;
            nextFree = clear + 2;
            // The code after the clear codes is one pixel, unless it ends the data. Encoders
            // may write clear codes back to back; a run of them resets the table once.
            uint32_t single = readCode();
            while (single == clear)
                single = readCode();
            oldCode = single;
            if (single == EndOfData)
                break;
            if (single == end) {
                code = end;
                break;
            }
            first = single & pixelMask;
            *out++ = uint8_t(first);
            code = readCode();
            report(code);
            continue;
        } else if (code == end || code == EndOfData) {
            break;
        } else if (repairedCodeSize) {
            // A minimum code size that had to be repaired leaves only the pixels right after
            // clear codes: whatever else the data says was made for another code size.
            break;
        } else {
            // A code not yet in the table stands for the previous string followed by that
            // string's first index (the tail); any other unknown code is its own chain.
            const bool notInTable = code >= nextFree;
            const uint32_t oldLength = tables.Info[oldCode] & 0xFFFF;
            if (notInTable && oldLength != 0) {
                const uint32_t tail = first;
                first = WriteString(tables, oldCode, oldLength, out);
                out[oldLength] = uint8_t(tail);
                out += oldLength + 1;
            } else {
                const uint32_t written =
                    WriteCheckedChain(tables, notInTable ? oldCode : code, notInTable, first,
                                      clear, pixelMask, out);
                if (written == 0) {
                    state.Damaged = true;
                    break;
                }
                first = out[0];
                out += written;
            }
        }
        // A full table at 12 bits stays as it is until the next clear code.
        if (nextFree < TableSize) {
            MakeEntry(tables, nextFree, oldCode, first);
            if (++nextFree == growAt && codeSize < MaxCodeSize) {
                ++codeSize;
                codeMask = codeMask * 2 + 1;
                growAt = codeMask + 1;
                clearTableUpTo(growAt);
            }
        }
        oldCode = code;
        code = readCode();
        report(code);
    }
    PutIndices<Bits>(writer, outStart, out - outStart);
    reader.BitPosition = bitPosition();
    // Data that ends before the last row leaves the rest at index 0: a cut-off file still
    // shows what it holds.
    if (code == EndOfData && writer.Remaining > 0)
        state.Damaged = true;
    // A row that was begun keeps its pixels.
    if (writer.Row < writer.Height && writer.Column > 0)
        PackRow<Bits>(writer.Scratch.data(), writer.Column, writer.CurrentRow);
}

template <int Bits> void RunDecoder(TDecodeState& state, bool report) {
    if (report)
        RunDecoder<Bits, true>(state);
    else
        RunDecoder<Bits, false>(state);
}
TLZWResult Decode(TMemoryStream& codeStream, const TLZWTarget& target,
                  const TLZWProgress& progress, TDecoderTables& tables) {
    const bool report = static_cast<bool>(progress);
    const int width = target.Width, height = target.Height, bits = target.Bits;
    const int colorBits = target.ColorBits;
    const int64_t size = codeStream.Size();
    const int64_t start = codeStream.Position();
    if (start >= size)
        RaiseReadError();
    const uint8_t* data = codeStream.Memory();
    int minCodeSize = data[start];
    bool damaged = false;
    if (minCodeSize < 2 || minCodeSize > 9) {
        damaged = true;
        minCodeSize = minCodeSize < 2 ? 2 : 9;
    }
    std::vector<TBlockEnd> blocks;

    TDecodeState state;
    state.Tables = &tables;
    state.MinCodeSize = minCodeSize;
    state.PixelMask = (1u << (colorBits < 1 ? 1 : colorBits > 8 ? 8 : colorBits)) - 1;
    state.Damaged = damaged;
    state.Progress = &progress;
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
    writer.Interlaced = target.Interlaced;
    writer.RowBytes = BitmapRowBytes(writer.Width, bits);
    writer.Remaining = writer.Width > 0 ? int64_t(writer.Width) * writer.Height : writer.Height;
    writer.BufferStart = target.Pixels;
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
    return TLZWResult{state.Damaged};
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

TLZWResult DecodeFrame(TMemoryStream& codeStream, const TLZWTarget& target,
                       const TLZWProgress& progress) {
    TTablesLease tables;
    TLZWResult result;
    try {
        if (progress)
            progress(psStarting, 0, NoMessage);
        result = Decode(codeStream, target, progress, tables.Tables());
    } catch (const std::exception& error) {
        if (progress) {
            const auto* known = dynamic_cast<const Exception*>(&error);
            progress(psEnding, 0, known ? known->Message() : std::string(error.what()));
        }
        throw;
    }
    if (progress)
        progress(psEnding, 100, NoMessage);
    return result;
}
