#include "kit/kit.h"

// Not built yet.
int convertCommand(int /*argc*/, char** /*argv*/) {
    kitError("convert: not available in this build");
    return kExitFailed;
}
