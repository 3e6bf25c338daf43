#pragma once
// The unit's wire protocol in one place: what the PC sends and what it relies on in the answer.
// Every command line goes out as CommandPreamble + text + CR (SendCommand); replies are lines ended by CR
// (the unit adds LF, which the readers drop). The data-carrying drawing commands go out raw (no preamble).
//
// | Command            | Purpose                                   | Answer the program relies on |
// |--------------------|-------------------------------------------|-----------------------------------------------|
// | A0, A1             | screen mode                               | P photo frame, D data transfer, X
// neither,    | |                    |                                           | W busy (E error, S demo) |
// | E                  | slot occupancy                            | "s1,s2,s3,s4,n"; X off the usable
// screens     | | V0..V3, V9         | show slot's photo (V9: none)              | lines, then "?"; X refused
// | | H1..H4             | delete a slot's photo                     | lines, then "?" | | D1..D5 | announce
// a photo (5: demo picture)        | a line; N wrong screen, X refused;            | |                    |
// | then 1800 blocks of 256 bytes, each "OK"      | | DN, DM             | close a photo download / history
// transfer | none                                          | | X                  | abort a transfer | one
// line                                      | | K                  | close the link; capture acknowledgement
// | none                                          | | N000..N50A         | one history record | CSV data
// line, INVALID, X, E or S             | | Q                  | send the screen                           |
// 614400 raw bytes in pieces of 62, "K" after   | |                    | | each full piece | | PP GA GI GN GL
// TX  | placements and drawing                    | one line                                      | | GB TS
// TL TR TE AR  |                                           |                                               |
// | PH PF PL0x PG0x C  |                                           | | | W00..W20, IW, MW   | announce a
// screen part / icon set         | lines, then "?"; then 128-byte blocks, each   | |                    | |
// answered, a short last block not              | | L<n>               | announce the font (n bytes) | lines,
// then "?"; 130-byte block, then 128,    | |                    |                                           |
// answered; a short last block not              | | PR00..PR20         | read back a part | one line | | S, F
// | SDRAM / FlashROM test                     | lines, then "?"                               | | TG, TH |
// external generation test on / off         | one line                                      | | TC0..TC3, J,
// N, U, | suppression switches, tables, version     | lines, then "?"                               | | Z |
// |                                               | | B1..B4             | photo pseudo verification | none |
// | R02..R18           | show an error screen                      | none | | XB, XA             | buffer
// dump                               | 8192 raw bytes; then lines, then "?"          |

#include "PhotoSlot.h" // proto::PhotoWidth, proto::PhotoHeight

namespace proto {

constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 480;
constexpr int ScreenBytes = ScreenWidth * ScreenHeight * 2; // 614400
constexpr int CapturePiece = 62;                            // bytes between two "K"
constexpr int HeadHexSize = 66;                             // bitmap header copied from head.hex

constexpr int PhotoBlockPixels = 128; // 256-byte blocks, 1800 per photo
constexpr int PartBlockPixels = 64;   // 128-byte blocks for parts and icon sets
constexpr int DemoSlot = 5;

constexpr int FontFirstBlock = 130;
constexpr int FontBlock = 128;

constexpr int DumpBlock = 8192;

constexpr int HistoryHourlyFirst = 0, HistoryHourlyCount = 768;
constexpr int HistoryDailyFirst = 768, HistoryDailyCount = 403;
constexpr int HistoryMonthlyFirst = 1171, HistoryMonthlyCount = 120;
constexpr int HistorySlots = 1291;

constexpr char ListEnd[] = "?";
constexpr char BlockOk[] = "OK";
constexpr char InvalidRecord[] = "INVALID";

} // namespace proto
