#include "kit/kit.h"

// Not built yet.
int modelsCommand(int /*argc*/, char** /*argv*/) {
    kitError("models: not available in this build");
    return kExitFailed;
}
