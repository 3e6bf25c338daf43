// Drawing and placement commands: they draw on the unit's screen and are answered with one line.
#include "UnitCore.h"
#include "UnitFields.h"

#include "PartSizes.h"
#include "Protocol.h"

namespace {
const uint16_t kWhite = 0xFFFF;

QSize digitSize(int size) {
    return parts::partSize(size == 0 ? 11 : 12);
}

const char* const kGlyphNames[14] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "K", "W", ""};
const char* const kWordNames[4] = {"GEN", "USE", "SELL", "BUY"};
const char* const kListNames[5] = {"DAILY LIST", "MONTHLY LIST", "YEARLY LIST", "SUPPRESSION LIST",
                                   "FAULT LIST"};
const char* const kGraphNames[3] = {"DAILY GRAPH", "MONTHLY GRAPH", "YEARLY GRAPH"};
} // namespace

void UnitCore::drawPart(int part, const QRect& cell, int x, int y, const QByteArray& label) {
    const QSize size = parts::partSize(part);
    if (!flash[size_t(part)].isEmpty())
        screen.blit(Canvas::fromBytes(flash[size_t(part)], size.width(), size.height()), x, y, cell);
    else
        screen.placeholder(QRect(QPoint(x, y), cell.size()), label);
}

bool UnitCore::executeDrawing(const QByteArray& t) {
    const auto h = [&t](int pos, int width) { return hexField(t, pos, width); };
    const auto ok = [this] {
        reply(proto::BlockOk);
        return true;
    };
    const auto refuse = [this, &t] {
        event(QStringLiteral("malformed drawing command %1").arg(QString::fromLatin1(t.left(40))));
        reply("X");
        return true;
    };
    const QByteArray name = t.left(2);

    if (name == "PP") {
        const auto kind = h(2, 2), x = h(4, 3), y = h(7, 3);
        const int part = kind ? parts::partOfPlacementKind(*kind) : -1;
        if (t.size() != 10 || part < 0 || !x || !y) return refuse();
        drawPart(part, QRect(QPoint(), parts::partSize(part)), *x, *y,
                 QByteArray("P") + parts::partLabel(part));
        return ok();
    }
    if (name == "GA" || name == "GI" || name == "GB") {
        const auto x = h(2, 3), y = h(5, 3), index = h(8, 2);
        if (!x || !y || !index) return refuse();
        const parts::PartCell cell = name == "GA"   ? parts::arrowCell(*index)
                                     : name == "GI" ? parts::illustrationCell(*index)
                                                    : parts::iconCell(*index);
        if (cell.part < 0) return refuse();
        drawPart(cell.part, cell.cell, *x, *y, name + QByteArray::number(*index));
        const QByteArray caption = t.mid(10);
        if (!caption.isEmpty()) screen.text(*x, *y + cell.cell.height() + 2, caption, kWhite, 0, 1, true);
        return ok();
    }
    if (name == "GN" || name == "GL") {
        const auto x = h(2, 3), y = h(5, 3), index = h(8, 2), size = h(10, 1);
        const bool digits = name == "GN";
        if (t.size() != 11 || !x || !y || !index || !size || *size > 1 || *index >= (digits ? 14 : 4))
            return refuse();
        const int part = digits ? (*size == 0 ? 11 : 12) : (*size == 0 ? 13 : 14);
        drawPart(part, QRect(QPoint(), parts::partSize(part)), *x, *y,
                 digits ? QByteArray(kGlyphNames[*index]) : QByteArray(kWordNames[*index]));
        return ok();
    }
    if (name == "TX") {
        const auto x = h(2, 3), y = h(5, 3), size = h(8, 1);
        if (!x || !y || !size || *size > 1) return refuse();
        // The large-number string: each character stretched into a large-digit cell.
        const QSize cell = digitSize(*size);
        int cx = *x;
        for (char c : t.mid(9)) {
            screen.glyphBox(QRect(QPoint(cx, *y), cell), uint8_t(c), kWhite);
            cx += cell.width();
        }
        return ok();
    }
    if (name == "TS") {
        const auto x = h(2, 3), y = h(5, 3), fg = h(8, 4), bg = h(12, 4);
        if (!x || !y || !fg || !bg) return refuse();
        screen.text(*x, *y, t.mid(16), streamWordFromRgb565(uint16_t(*fg)),
                    streamWordFromRgb565(uint16_t(*bg)));
        return ok();
    }
    if (name == "TL" || name == "TR" || name == "TE") {
        const auto a = h(2, 3), b = h(5, 3), c = h(8, 3), d = h(11, 3), colour = h(14, 4), op = h(18, 1);
        const bool rect = name == "TR";
        const auto fill = rect ? h(19, 1) : std::optional<int>(0);
        if (t.size() != (rect ? 20 : 19) || !a || !b || !c || !d || !colour || !op || *op > 3 || !fill ||
            *fill > 1)
            return refuse();
        const uint16_t word = streamWordFromRgb565(uint16_t(*colour));
        const RasterOp rop = RasterOp(*op);
        if (name == "TL")
            screen.line(*a, *b, *c, *d, word, rop);
        else if (rect)
            screen.rect(*a, *b, *c, *d, word, rop, *fill == 1);
        else
            screen.ellipse(*a, *b, *c, *d, word, rop);
        return ok();
    }
    if (name == "AR") {
        // The bulk icon read shows every normal icon set, one row per set.
        screen.fill(0);
        screen.text(8, 4, t.mid(2).isEmpty() ? QByteArray("ICONS") : t.mid(2), kWhite, 0);
        for (int i = 0; i < parts::IconSetParts; ++i) {
            const int part = parts::IconSetFirst[0] + i;
            drawPart(part, QRect(QPoint(), parts::partSize(part)), 0, 24 + i * (parts::IconSize + 8),
                     parts::partLabel(part));
        }
        return ok();
    }
    if (t == "PH") {
        drawPart(7, QRect(QPoint(), parts::partSize(7)), 0, 0, parts::partLabel(7));
        return ok();
    }
    if (t == "PF") {
        const QSize s = parts::partSize(5);
        drawPart(5, QRect(QPoint(), s), 0, proto::ScreenHeight - s.height(), parts::partLabel(5));
        return ok();
    }
    if ((t.startsWith("PL") || t.startsWith("PG")) && t.size() == 4) {
        const auto n = h(2, 2);
        const bool list = t[1] == 'L';
        if (!n || *n > (list ? 4 : 2)) return refuse();
        screen.fill(0);
        drawPart(list ? 6 : 2, QRect(QPoint(), parts::partSize(list ? 6 : 2)), 0, 0,
                 list ? QByteArray(kListNames[*n]) : QByteArray(kGraphNames[*n]));
        if (list) {
            for (int row = 0; row <= 10; ++row)
                screen.line(16, 56 + row * 36, 623, 56 + row * 36, streamWord(128, 128, 128));
            screen.text(24, 44 - 16, kListNames[*n], kWhite, 0, 1, true);
        } else {
            screen.text(24, 444, kGraphNames[*n], kWhite, 0, 1, true);
        }
        return ok();
    }
    if (t == "C") {
        screen.fill(0);
        return ok();
    }
    return false;
}
