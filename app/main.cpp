/*
 * Holds the platform's console and argument objects while RunMain works; its result is the exit
 * code.
 */
#include "app/run.hpp"
#include "platform/arguments.hpp"
#include "platform/console.hpp"

int main(int argc, char** argv) {
    const tort::platform::Utf8Console console;
    tort::platform::Utf8Arguments args(argc, argv);
    return tort::RunMain(args.argc(), args.argv());
}
