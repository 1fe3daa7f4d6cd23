#include "app/run.hpp"

#include "common/console.hpp"

namespace tort {

int RunMain(int /*argc*/, char** /*argv*/) {
    PrintLine("Image loading");
    return 0;
}

}  // namespace tort
