#include "CommaText.h"

namespace {

bool isBlank(char c) {
    return c != '\0' && uchar(c) <= 0x20;
}

// Reads a quoted item starting at the opening quote; pos ends behind the closing quote.
// An item whose closing quote is missing runs to the end of the text, every byte kept.
QByteArray quotedItem(const char* p, const char* end, const char*& pos) {
    QByteArray item;
    ++p;
    while (p < end && *p != '\0') {
        if (*p == '"') {
            if (p + 1 < end && p[1] == '"') {
                item.append('"');
                p += 2;
                continue;
            }
            ++p;
            break;
        }
        item.append(*p++);
    }
    pos = p;
    return item;
}

} // namespace

QList<QByteArray> splitCommaText(const QByteArray& text) {
    QList<QByteArray> items;
    const char* p = text.constData();
    const char* end = p + text.size();
    auto atEnd = [&] { return p >= end || *p == '\0'; };

    while (!atEnd() && isBlank(*p))
        ++p;
    while (!atEnd()) {
        if (*p == '"') {
            items.append(quotedItem(p, end, p));
        } else {
            const char* start = p;
            while (!atEnd() && uchar(*p) > 0x20 && *p != ',')
                ++p;
            items.append(QByteArray(start, int(p - start)));
        }
        while (!atEnd() && isBlank(*p))
            ++p;
        if (!atEnd() && *p == ',') {
            if (p + 1 >= end || p[1] == '\0') items.append(QByteArray());
            do
                ++p;
            while (!atEnd() && isBlank(*p));
        }
    }
    return items;
}
