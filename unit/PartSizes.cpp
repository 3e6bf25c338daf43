#include "PartSizes.h"

#include "Protocol.h"

namespace parts {

namespace {
struct Entry {
    int w, h;
    const char* label;
};

// Sizes named in the part list are kept (18 x 30, 41 x 64, 67 x 32, 140 x 64, 205 x 64); the rest are ours.
constexpr Entry kParts[PartCount] = {
    {640, 480, "SPLASH"},      {640, 480, "MAIN BG"}, {640, 480, "GRAPH BG"},  {240, 48, "ARROWS"},
    {240, 24, "ARROW TEXT"},   {640, 64, "FOOTER"},   {640, 40, "LIST TITLE"}, {640, 40, "MAIN TITLE"},
    {160, 32, "SIGNAL"},       {480, 96, "ILLUST 1"}, {384, 96, "ILLUST 2"},   {18, 30, "DIGIT L"},
    {41, 64, "DIGIT XL"},      {67, 32, "WORD L"},    {140, 64, "WORD XL"},    {96, 32, "TANK WORD"},
    {205, 64, "WORD 1"},       {205, 64, "WORD 2"},   {205, 64, "WORD 3"},     {205, 64, "WORD SPARE"},
    {320, 40, "ICONS 1"},      {320, 40, "ICONS 2"},  {320, 40, "ICONS 3"},    {320, 40, "ICONS 4"},
    {320, 40, "ICONS 5"},      {320, 40, "MAINT 1"},  {320, 40, "MAINT 2"},    {320, 40, "MAINT 3"},
    {320, 40, "MAINT 4"},      {320, 40, "MAINT 5"},  {320, 40, "MAINT TANK"}, {320, 40, "ICON SPARE 1"},
    {320, 40, "ICON SPARE 2"},
};

constexpr int kArrowCells = 3;
constexpr int kIllustCell = 96;
constexpr int kIllustInFirstSet = 5;
// The screen-part list of the placement command: kinds 0..14 are parts 0..14, 15..18 the normal icon sets.
constexpr int kPlacementParts[19] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 20, 21, 22, 23};
} // namespace

QSize partSize(int n) {
    return n >= 0 && n < PartCount ? QSize(kParts[n].w, kParts[n].h) : QSize();
}
int partBytes(int n) {
    return 2 * partSize(n).width() * partSize(n).height();
}
QSize iconSetSize() {
    return QSize(IconSize * IconsPerSet, IconSize * IconSetParts);
}
int iconSetBytes() {
    return 2 * iconSetSize().width() * iconSetSize().height();
}
QSize demoSize() {
    return QSize(proto::PhotoWidth, proto::PhotoHeight);
}
const char* partLabel(int n) {
    return n >= 0 && n < PartCount ? kParts[n].label : "?";
}

PartCell arrowCell(int kind) {
    if (kind < 0 || kind >= kArrowCells) return {};
    const int w = kParts[3].w / kArrowCells;
    return {3, QRect(kind * w, 0, w, kParts[3].h)};
}

PartCell illustrationCell(int index) {
    if (index < 0 || index > 8) return {};
    const int part = index < kIllustInFirstSet ? 9 : 10;
    const int i = index < kIllustInFirstSet ? index : index - kIllustInFirstSet;
    return {part, QRect(i * kIllustCell, 0, kIllustCell, kIllustCell)};
}

PartCell iconCell(int index) {
    if (index < 0 || index >= IconSetParts * IconsPerSet) return {};
    return {IconSetFirst[0] + index / IconsPerSet,
            QRect((index % IconsPerSet) * IconSize, 0, IconSize, IconSize)};
}

int partOfPlacementKind(int kind) {
    return kind >= 0 && kind < 19 ? kPlacementParts[kind] : -1;
}

} // namespace parts
