#include "PixelStream.h"

#include "AreaAverage.h"

#include "Flags.h"
#include "FtdiUSB.h"
#include "Protocol.h"

#include <cstring>
#include <vector>

namespace {

constexpr int kProgressPixels = 1000;

// Reads the picture's rows in place when it already is 32-bit or 24-bit RGB; anything else is converted once.
QImage streamable(const QImage& picture) {
    switch (picture.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_RGB888:
        return picture;
    default:
        return picture.convertToFormat(QImage::Format_RGB32);
    }
}

} // namespace

StreamVariant photoStreamVariant(std::function<void()> onRefused, std::function<bool()> stopRule,
                                 std::function<void(int)> onProgress) {
    StreamVariant v;
    v.stopOnRefusedBlock = true;
    v.onRefused = std::move(onRefused);
    v.shouldStop = std::move(stopRule);
    v.sendShortLastBlock = false;
    v.onProgress = std::move(onProgress);
    v.clearAwaitingAtEnd = true;
    return v;
}

StreamVariant toolStreamVariant(std::function<void(int)> onProgress) {
    StreamVariant v;
    v.shouldStop = [] { return StopRequested != 0; };
    v.onProgress = std::move(onProgress);
    return v;
}

StreamVariant bulkPartsStreamVariant(std::function<void(int)> onProgress) {
    StreamVariant v;
    v.onProgress = std::move(onProgress);
    return v;
}

StreamVariant bulkDemoStreamVariant(std::function<void(int)> onProgress) {
    StreamVariant v;
    v.onProgress = std::move(onProgress);
    v.sendShortLastBlock = false; // a fitted picture is 1800 whole blocks
    return v;
}

StreamResult SendPixelStream(TFtdiUSB& usb, const QImage& picture, int blockPixels,
                             const StreamVariant& variant) {
    StreamResult result;
    AwaitingReply = 1;
    const int blockBytes = 2 * blockPixels;
    if (blockPixels <= 0 || blockBytes > TxBufferSize || picture.isNull()) {
        if (variant.clearAwaitingAtEnd) AwaitingReply = 0;
        return result;
    }

    const QImage source = streamable(picture);
    const int width = source.width();
    const int height = source.height();
    const qint64 total = qint64(width) * height;
    const bool threeBytes = source.format() == QImage::Format_RGB888;

    std::vector<uint8_t> pending(static_cast<size_t>(blockBytes));
    int fill = 0;       // bytes in the pending block
    int toProgress = 0; // pixels since the last progress step
    qint64 sent = 0;

    // Returns false when the stream must end now.
    auto blockFull = [&]() {
        std::memcpy(TxBuffer, pending.data(), size_t(blockBytes));
        usb.WriteRaw(blockBytes);
        const uint8_t ok = usb.WaitReply();
        ++result.blocksSent;
        fill = 0;
        if (!ok && variant.stopOnRefusedBlock) {
            result.refused = true;
            // A refusal is an answer: the unit still speaks, so only a block that got none loses the link.
            if (usb.lastWaitEnd() == TFtdiUSB::WaitEnd::Line)
                result.refusedBlock = result.blocksSent;
            else if (variant.onRefused)
                variant.onRefused();
            return false;
        }
        // The photo judges each answer above; the other variants gather them for the end of the stream.
        if (!variant.stopOnRefusedBlock && !result.replies.note(usb, result.blocksSent)) {
            result.unitLost = true;
            return false;
        }
        if (variant.shouldStop && variant.shouldStop()) {
            result.stopped = true;
            return false;
        }
        return true;
    };

    bool running = true;
    for (int y = 0; y < height && running; ++y) {
        const uchar* row = source.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            uint16_t word;
            if (threeBytes) {
                const uchar* p = row + 3 * x;
                word = PackPixel(p[0], p[1], p[2]);
            } else {
                const QRgb c = reinterpret_cast<const QRgb*>(row)[x];
                word = PackPixel(uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)));
            }
            pending[size_t(fill)] = uint8_t(word & 0xFF);
            pending[size_t(fill) + 1] = uint8_t(word >> 8);
            fill += 2;
            ++sent;
            if (fill == blockBytes && !blockFull()) {
                running = false;
                break;
            }
            if (++toProgress == kProgressPixels) {
                toProgress = 0;
                if (variant.onProgress) variant.onProgress(int(sent * 100 / total));
            }
        }
    }

    if (running && fill > 0 && variant.sendShortLastBlock) {
        std::memcpy(TxBuffer, pending.data(), size_t(fill));
        usb.WriteRaw(fill);
        result.shortBytes = fill;
    }
    if (variant.clearAwaitingAtEnd) AwaitingReply = 0;
    return result;
}
