#include "Flags.h"

Flag AwaitingReply{0};
Flag ClosingFlag{0};
Flag SkipRxPurge{0};
Flag TransferRunning{0};
Flag StopRequested{0};
Flag HistoryJob{0};
Flag HistoryComplete{0};
Flag PhotoLoaded{0};
std::atomic<int32_t> OpenResult{0};
