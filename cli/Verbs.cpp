#include "Verbs.h"

const std::vector<Verb>& cliVerbs() {
    static const std::vector<Verb> table = {
        {"status", "",
         "identity check and screen mode (\"A0\"): prints photo-frame, data-transfer, neither, busy, error "
         "or demo",
         0, 0, verbStatus},
    };
    return table;
}
