#include "UnitFields.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

std::optional<int> hexField(const QByteArray& text, int pos, int width) {
    if (pos < 0 || width <= 0 || pos + width > text.size()) return std::nullopt;
    int v = 0;
    for (int i = pos; i < pos + width; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            v = v * 16 + (c - '0');
        else if (c >= 'A' && c <= 'F')
            v = v * 16 + (c - 'A' + 10);
        else
            return std::nullopt;
    }
    return v;
}

std::optional<int> decimalTail(const QByteArray& text, int pos) {
    const int n = int(text.size()) - pos;
    if (pos < 0 || n < 1 || n > 9) return std::nullopt;
    int v = 0;
    for (int i = pos; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

QByteArray formatBytes(const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return QByteArray(buf, n < 0 ? 0 : std::min<int>(n, int(sizeof buf) - 1));
}
