// The program in a terminal.
#include <tesk/host/terminal/terminal.h>

#include "loans.h"

int main() {
    return tesk::terminalmain([] { return loans::program(); });
}
