#pragma once
// Byte flags shared by the UI thread and the transfer threads. Atomic: two threads touch each.

#include <atomic>
#include <cstdint>

using Flag = std::atomic<uint8_t>;

extern Flag AwaitingReply;   ///< a command waits for its reply list; cleared by the readers
extern Flag ClosingFlag;     ///< the main window closes during a transfer; ends every reader wait
extern Flag SkipRxPurge;     ///< SendCommand leaves the receive queue alone while a TThDL runs
extern Flag TransferRunning; ///< a TThDL or TThtoolDL runs
extern Flag StopRequested;   ///< stop buttons and close; polled by the jobs
extern Flag HistoryJob;      ///< 1: the next/last TThDL job is the history transfer
extern Flag HistoryComplete; ///< the history job has read every record
extern Flag PhotoLoaded;     ///< a photo was opened while online

/// Set by OpenUnit: 1 accepted, -1 wrong identity, 0 nothing opened.
extern std::atomic<int32_t> OpenResult;
