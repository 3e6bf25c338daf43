#include "SharedFlags.h"

#include "Flags.h"

void resetSharedFlags() {
    for (Flag* f : {&AwaitingReply, &ClosingFlag, &SkipRxPurge, &TransferRunning, &StopRequested, &HistoryJob,
                    &HistoryComplete, &PhotoLoaded})
        *f = 0;
    OpenResult = 0;
}
