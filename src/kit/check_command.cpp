#include "kit/kit.h"

// Not built yet.
int checkCommand(int /*argc*/, char** /*argv*/) {
    kitError("check: not available in this build");
    return kExitFailed;
}
