#pragma once
// The picture encoding: 16-bit pixel words (blue on top, low byte first), the block stream with one reply per
// full block, and the fit of any picture into a 640 x 360 photo slot.

#include "BlockReplies.h"
#include "SlotPicture.h"
#include "UnitColours.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <functional>

class TFtdiUSB;

/// What differs between the callers of SendPixelStream. Build one with the factories below.
struct StreamVariant {
    /// A full block answered 0 (refused, lost, USB failure) ends the stream; onRefused is called once first
    /// when no line came (lost, USB failure), not when the unit refused the block with a line of its own.
    bool stopOnRefusedBlock = false;
    std::function<void()> onRefused;
    /// Asked after each full block that was not refused; true ends the stream at once.
    std::function<bool()> shouldStop;
    /// Whether the pixels left over after the last full block go out (without a reply read).
    bool sendShortLastBlock = true;
    /// Called every 1000 pixels with sent * 100 / total (never 100).
    std::function<void(int percent)> onProgress;
    /// Whether AwaitingReply is cleared when the stream ends, however it ends.
    bool clearAwaitingAtEnd = false;
};

/// Photo download (worker thread): a refused or lost block ends the stream, a lost one first calls onRefused
/// (the window goes offline); stopRule is asked after each accepted block; the photo has no short block;
/// AwaitingReply is cleared at the end.
StreamVariant photoStreamVariant(std::function<void()> onRefused, std::function<bool()> stopRule,
                                 std::function<void(int)> onProgress);
/// Single screen part or icon set (tool window): replies ignored; StopRequested ends the stream after the
/// current block, without the short block.
StreamVariant toolStreamVariant(std::function<void(int)> onProgress);
/// Bulk write of parts and icon sets: replies ignored, no stop, short last block sent.
StreamVariant bulkPartsStreamVariant(std::function<void(int)> onProgress);
/// Bulk write of the demo picture (a fitted 640 x 360 picture): replies ignored, no stop.
StreamVariant bulkDemoStreamVariant(std::function<void(int)> onProgress);

struct StreamResult {
    int blocksSent = 0;   ///< full blocks written (each followed by a reply read)
    int shortBytes = 0;   ///< bytes of the short last block, 0 if none went out
    bool refused = false; ///< ended by a refused or lost block (stopOnRefusedBlock variants only)
    int refusedBlock = 0; ///< with refused: the block (from 1) the unit answered with a refusal; 0 when lost
    bool stopped = false; ///< ended by the stop rule
    /// The block answers, gathered for the variants that ignore them (not stopOnRefusedBlock); those end the
    /// stream (unitLost) when the link fails or the unit has stopped answering (BlockReplies::note).
    BlockReplies replies;
    bool unitLost = false;
};

/// Sends the picture row by row, left to right, as pixel words in blocks of blockPixels pixels (at most
/// TxBufferSize / 2). Sets AwaitingReply at the start. A 0 x 0 picture sends nothing and reads nothing.
StreamResult SendPixelStream(TFtdiUSB& usb, const QImage& picture, int blockPixels,
                             const StreamVariant& variant);

// FitRect and FitPicture, the fitted photo the bulk writes send: SlotPicture.h.
