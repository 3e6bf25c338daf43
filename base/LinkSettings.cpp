#include "LinkSettings.h"

LinkSettings& linkSettings() {
    static LinkSettings settings;
    return settings;
}
