/*
 * Lets an irreversible action proceed on --yes or on a typed answer of exactly "yes". End of input
 * leaves the answer empty, which counts as a refusal.
 */
#include "support/confirm.h"

#include <iostream>
#include <string>

#include "support/failure.h"
#include "support/terminal.h"

namespace velmora::tool {

void ConfirmIrreversible(const std::string& what, bool yes) {
    if (yes) return;
    if (!StdinIsTerminal()) {
        throw UsageError(what + " cannot be undone: add --yes to confirm (no terminal to ask on)");
    }
    std::cerr << what << " cannot be undone. Type yes to go on: " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    if (answer != "yes") throw Failure("not confirmed: nothing was sent to the reader");
}

}  // namespace velmora::tool
