// corvane-page: pages from scripts, cron jobs and monitoring systems (see app/programs/pageProgram.cpp).
#include "app/programs/programs.h"

int main(int argc, char** argv) {
    return corvane::cli::runMain(argc, argv, *corvane::programs::pageProgram());
}
