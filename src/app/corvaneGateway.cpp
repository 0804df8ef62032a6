// corvane-gateway: a local SNPP gateway for try-outs and tests (see app/programs/gatewayProgram.cpp).
#include "app/programs/programs.h"

int main(int argc, char** argv) {
    return corvane::cli::runMain(argc, argv, *corvane::programs::gatewayProgram());
}
