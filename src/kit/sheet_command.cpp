#include "kit/kit.h"

// Not built yet.
int sheetCommand(int /*argc*/, char** /*argv*/) {
    kitError("sheet: not available in this build");
    return kExitFailed;
}
