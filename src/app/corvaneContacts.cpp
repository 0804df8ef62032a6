// corvane-contacts: the contacts table from the command line (see app/programs/contactsProgram.cpp).
#include "app/programs/programs.h"

int main(int argc, char** argv) {
    return corvane::cli::runMain(argc, argv, *corvane::programs::contactsProgram());
}
