#include "app/run.hpp"

int main(int argc, char** argv) {
    return tort::RunMain(argc, argv);
}
